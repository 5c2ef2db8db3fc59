// Saving attachments on a file system without locks (NFS without a lock daemon answers
// ENOLCK). In this binary flock is our own, which fails as such a file system's does; it
// takes the place of the C library's for every call the mail code makes.
#include <gtest/gtest.h>
#include <sys/file.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "fake_imap_server.h"
#include "seed_messages.h"
#include "src/mail/commands.h"
#include "src/mail/saved_file.h"
#include "test_server_pki.h"

namespace {
int flock_error = ENOLCK;
}  // namespace

extern "C" int flock(int, int) noexcept {
  errno = flock_error;
  return -1;
}

namespace fs = std::filesystem;
using namespace mailtest;

namespace {

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::set<std::string> names(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

class WithoutLocks : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir("tavli-no-locks-");
    setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
  }
  void TearDown() override {
    flock_error = ENOLCK;
    remove_tree(dir_);
  }
  std::string dir_;
};

// Each download saves the attachment exactly, a repeat replaces its own copy, and no
// temporary file is left beside it.
TEST_F(WithoutLocks, DownloadsSaveWithoutTheLock) {
  const Pki pki = make_pki(dir_);
  const std::string bytes = "%PDF-1.7\r\nno locks here\n";
  FakeImapServer server(pki, FakeImapServer::Mode::Tls, "* OK ready\r\n",
                        [&](const std::string& tag, const std::string& command) {
                          if (!command.starts_with("UID FETCH")) return FakeImapServer::ok(tag);
                          const std::string message = simple_message(
                              "invoice", "Content-Type: application/pdf; name=\"a.pdf\"\r\n", base64(bytes));
                          return "* 1 FETCH (UID 4 BODY[] {" + std::to_string(message.size()) + "}\r\n" + message +
                                 ")\r\n" + FakeImapServer::ok(tag);
                        });
  mail::ConnectOptions options;
  options.extra_ca_file = pki.ca_pem;
  const shell::AppContext app("com.tavlivat.nolocks");
  const fs::path folder = fs::path(*app.app_data_dir()) / "attachments";
  for (int error : {ENOLCK, EOPNOTSUPP, ENOSYS}) {
    flock_error = error;
    for (int round = 0; round < 2; ++round) {
      auto saved = mail::imap_download_attachment(
          {"127.0.0.1", static_cast<std::uint16_t>(server.port()), "u", "p", 4, 2}, app, options);
      ASSERT_TRUE(saved.ok()) << error << ": " << saved.error();
      EXPECT_EQ(*saved, (folder / "4-2_a.pdf").string());
      EXPECT_EQ(read(*saved), bytes) << error;
      EXPECT_EQ(names(folder), std::set<std::string>{"4-2_a.pdf"}) << error;
    }
  }
}

// Any other failure of the lock fails the write with the system's text, removes the
// temporary file it made and keeps the earlier copy.
TEST_F(WithoutLocks, AnotherLockFailureLeavesNothingBehind) {
  const fs::path path = fs::path(dir_) / "7-2_a.pdf";
  std::ofstream(path, std::ios::binary) << "earlier copy";
  flock_error = EINTR;
  auto done = mail::replace_file(path, "%PDF-new", "7-2");
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), "Interrupted system call (os error 4)");
  EXPECT_EQ(read(path), "earlier copy");
  EXPECT_EQ(names(dir_), std::set<std::string>{"7-2_a.pdf"});
}

}  // namespace
