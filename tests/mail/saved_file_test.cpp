// Writing a downloaded attachment: the mode a new file gets, what a failed write leaves,
// and which temporary files of earlier downloads are cleaned up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "src/mail/saved_file.h"

namespace fs = std::filesystem;

namespace {

class SavedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = "/tmp/tavli-saved-XXXXXX";
    ASSERT_NE(::mkdtemp(dir_.data()), nullptr);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path path(const std::string& name) const { return fs::path(dir_) / name; }
  static void write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.insert(e.path().filename().string());
    return out;
  }

  std::string dir_;
};

TEST_F(SavedFile, ModeFollowsTheUmask) {
  for (auto [mask, mode] : {std::pair<mode_t, mode_t>{077, 0600}, {022, 0644}, {002, 0664}}) {
    const mode_t old = ::umask(mask);
    auto done = mail::replace_file(path("7-2_a.pdf"), "%PDF", "7-2");
    ::umask(old);
    ASSERT_TRUE(done.ok()) << done.error();
    struct stat st {};
    ASSERT_EQ(::stat(path("7-2_a.pdf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, mode) << "umask " << std::oct << mask;
  }
}

// Leftovers of the same target whose writer is gone are removed; one a running download
// still holds (its lock), and those of other targets, stay.
TEST_F(SavedFile, RemovesDeadLeftoversOfItsOwnTargetOnly) {
  const std::set<std::string> others = {".7-21.part-aaaaaa", ".17-2.part-bbbbbb", ".7-2.partial", "7-2_old.pdf"};
  for (const std::string& name : others) write(path(name), "other");
  write(path(".7-2.part-dead01"), "half");
  write(path(".7-2.part-dead02"), "");
  write(path(".7-2.part-live01"), "being written");
  const int live = ::open(path(".7-2.part-live01").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(live, 0);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);

  auto done = mail::replace_file(path("7-2_a.pdf"), "%PDF-new", "7-2");
  ::close(live);
  ASSERT_TRUE(done.ok()) << done.error();
  std::set<std::string> expected = others;
  expected.insert({".7-2.part-live01", "7-2_a.pdf"});
  EXPECT_EQ(names(), expected);
  EXPECT_EQ(read(path("7-2_a.pdf")), "%PDF-new");
  EXPECT_EQ(read(path(".7-2.part-live01")), "being written");
}

// A write past the file-size limit fails with the system's text, and neither ends the
// process (SIGXFSZ) nor leaves its temporary file; the earlier copy stays whole.
TEST_F(SavedFile, AWritePastTheSizeLimitFailsAndKeepsTheEarlierCopy) {
  write(path("7-2_a.pdf"), "earlier copy");
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto done = mail::replace_file(path("7-2_a.pdf"), std::string(256 * 1024, 'x'), "7-2");
  ::setrlimit(RLIMIT_FSIZE, &old);
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), "File too large (os error 27)");
  EXPECT_EQ(read(path("7-2_a.pdf")), "earlier copy");
  EXPECT_EQ(names(), std::set<std::string>{"7-2_a.pdf"});
}

}  // namespace
