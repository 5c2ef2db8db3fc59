/*
 * Tests the document commands: reading a file as base64, file metadata, PDF text extraction and
 * revealing a path with the desktop opener. Files come from a TempDir, and error answers are
 * compared as exact text, an OS message followed by its errno in parentheses. Special files and a
 * hanging opener are checked against wall-clock limits, and FakeOpener edits PATH so reveal_path
 * runs a script the test writes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>

#include "shell/base64.h"
#include "src/lib/documents.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using libtest::TempDir;

TEST(Base64, EncodesTheStandardVectors) {
  const std::vector<std::pair<std::string, std::string>> vectors = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},       {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
      {"foobarbazqu", "Zm9vYmFyYmF6cXU="},
      {std::string("\xff\xfe\xfd\x00\x01\x3e\x3f", 7), "//79AAE+Pw=="},
  };
  for (const auto& [bytes, text] : vectors) EXPECT_EQ(shell::base64_encode(bytes), text) << text;
}

TEST(Base64, ReadFileMatchesCoreutilsOnALargeRandomFile) {
  TempDir dir;
  // The fixed seed makes the content repeatable; 6,000,001 bytes leaves one byte past a multiple
  // of 3, so the output ends in "==" padding.
  std::mt19937_64 random(7);
  std::string bytes(6'000'001, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  const auto file = dir.write("random.bin", bytes);
  auto ours = lib::read_file_base64(file.string());
  ASSERT_TRUE(ours.ok()) << ours.error();
  // The system base64 program with -w0 gives one unwrapped line to compare with.
  const auto coreutils = libtest::run_program({"/usr/bin/base64", "-w0", file.string()});
  ASSERT_EQ(coreutils.status, 0);
  EXPECT_TRUE(*ours == coreutils.out);
}

TEST(ReadingCommands, EmptyFileFolderLinkAndMissingPath) {
  TempDir dir;
  const auto file = dir.write("three", "abc");
  const auto empty = dir.write("empty", "");
  fs::create_symlink(file, dir.path() / "link");
  const auto folder = dir.path() / "folder";
  fs::create_directory(folder);
  struct stat folder_info {};
  ASSERT_EQ(::stat(folder.c_str(), &folder_info), 0);

  auto size_of = [](const fs::path& p) {
    auto reply = lib::get_file_metadata(p.string());
    // Reduces each answer to its size value, "no size" when the key is absent, or the error text.
    return reply.ok() ? reply->find("size") ? *reply->find("size") : json::Value("no size") : json::Value(reply.error());
  };
  EXPECT_EQ(size_of(file), json::Value(3));
  EXPECT_EQ(size_of(empty), json::Value(0));
  // The link is followed, giving the target's 3 bytes.
  EXPECT_EQ(size_of(dir.path() / "link"), json::Value(3));
  // A folder reports whatever stat gives as st_size.
  EXPECT_EQ(size_of(folder), json::Value(static_cast<std::int64_t>(folder_info.st_size)));
  EXPECT_EQ(size_of(dir.path() / "missing"), json::Value("No such file or directory (os error 2)"));
  // The metadata object holds the size key alone.
  EXPECT_EQ(lib::get_file_metadata(file.string())->as_object().size(), 1u);

  EXPECT_EQ(lib::read_file_base64(file.string()).value(), "YWJj");
  EXPECT_EQ(lib::read_file_base64(empty.string()).value(), "");
  EXPECT_EQ(lib::read_file_base64((dir.path() / "link").string()).value(), "YWJj");
  EXPECT_EQ(lib::read_file_base64(folder.string()).error(), "Is a directory (os error 21)");
  EXPECT_EQ(lib::read_file_base64((dir.path() / "missing").string()).error(),
            "No such file or directory (os error 2)");
  // A path that continues below a regular file fails with ENOTDIR.
  EXPECT_EQ(lib::read_file_base64((dir.path() / "three/below").string()).error(), "Not a directory (os error 20)");
}

// Every command that takes a path: a NUL inside it is refused, never read as the path
// cut short there (".../three" exists).
TEST(DocumentCommands, APathHoldingANulIsRefused) {
  TempDir dir;
  const auto file = dir.write("three", "abc");
  // The 16-byte suffix starts with a NUL; up to it the path names an existing file, so a success
  // would mean the path was cut at the NUL.
  const std::string path = file.string() + std::string("\0.does-not-exist", 16);
  const std::string refused = "Invalid argument (os error 22)";
  EXPECT_EQ(lib::read_file_base64(path).error(), refused);
  EXPECT_EQ(lib::extract_pdf_text(path).error(), refused);
  EXPECT_EQ(lib::get_file_metadata(path).error(), refused);
  EXPECT_EQ(lib::reveal_path(path).error(), refused);
}

// A FIFO with no writer, a device: the reading commands answer at once instead of
// waiting on them.
TEST(DocumentCommands, ReadingCommandsRefuseSpecialFilesWithoutWaiting) {
  TempDir dir;
  const auto fifo = dir.path() / "fifo";
  // A FIFO with no writer would block an open for reading, and /dev/zero never ends.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  libtest::use_built_pdf_helper();
  for (const std::string& path : {fifo.string(), std::string("/dev/zero")}) {
    for (auto read : {+[](const std::string& p) { return lib::read_file_base64(p); },
                      +[](const std::string& p) { return lib::extract_pdf_text(p); }}) {
      // Each read runs on its own thread, so a block shows up as a timeout rather than a stuck
      // test.
      auto answer = std::async(std::launch::async, read, path);
      if (answer.wait_for(std::chrono::seconds(1)) != std::future_status::ready) {
        // Opening the FIFO for writing lets a blocked reader's open finish.
        std::ofstream(fifo) << "";  // lets a blocked open go on, so the test ends
        FAIL() << "no answer within a second for " << path;
      }
      EXPECT_EQ(answer.get().error(), "not a regular file") << path;
    }
  }
  // Metadata still answers for a FIFO, with size 0.
  EXPECT_EQ(*lib::get_file_metadata(fifo.string())->find("size"), json::Value(0));
}

// A sparse file larger than any memory: answered with an error text, nothing allocated.
TEST(ReadingCommands, AFileTooLargeForMemoryAnswersAnErrorText) {
  TempDir dir;
  const auto huge = dir.write("huge.bin", "");
  // 2^42 is 4,398,046,511,104 bytes; resize_file makes the file sparse where the filesystem
  // allows, and the test skips where it cannot.
  constexpr std::uintmax_t kSize = std::uintmax_t{1} << 42;  // 4 TiB
  std::error_code failed;
  fs::resize_file(huge, kSize, failed);
  if (failed) GTEST_SKIP() << "no sparse file of " << kSize << " bytes here: " << failed.message();
  EXPECT_EQ(lib::read_file_base64(huge.string()).error(),
            "file too large to hold in memory (" + std::to_string(kSize) + " bytes)");
}

TEST(ReadingCommands, RelativePathsAreTakenFromTheWorkingDirectoryUntrimmed) {
  TempDir dir;
  dir.write(" spaced ", "xy");
  const auto before = fs::current_path();
  // Changes the process working directory; EXPECT failures do not return early, so the restore
  // below still runs.
  fs::current_path(dir.path());
  EXPECT_EQ(lib::read_file_base64(" spaced ").value(), "eHk=");
  // The spaces around the name are kept, so the bare name is not found.
  EXPECT_EQ(lib::read_file_base64("spaced").error(), "No such file or directory (os error 2)");
  fs::current_path(before);
}

// A fake xdg-open first in PATH records its arguments, one per line.
struct FakeOpener {
  TempDir dir;
  fs::path record = dir.path() / "opened";
  // Saved before the constructor edits PATH, empty when unset; the destructor puts it back.
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";

  explicit FakeOpener(const std::string& body) {
    // owner_all makes the script executable.
    const auto script = dir.write("xdg-open", "#!/bin/sh\n" + body + "\n");
    fs::permissions(script, fs::perms::owner_all);
    setenv("PATH", (dir.path().string() + ":" + old_path).c_str(), 1);
  }
  ~FakeOpener() { setenv("PATH", old_path.c_str(), 1); }
};

TEST(RevealPath, HandsThePathToTheOpenerAsItsOneArgumentWithoutAShell) {
  // The script prints each argument on its own line into the file named by RECORD.
  FakeOpener opener("printf '%s\\n' \"$@\" > \"$RECORD\"");
  setenv("RECORD", opener.record.c_str(), 1);
  // The name holds shell syntax and a dash word; a single recorded line equal to the full path
  // shows it arrived as one argument, and no "pwned" file shows no shell ran it.
  const auto file = opener.dir.write("a file; $(touch pwned) -x", "csv");
  EXPECT_TRUE(lib::reveal_path(file.string()).ok());
  EXPECT_EQ(libtest::read_file(opener.record), file.string() + "\n");
  EXPECT_FALSE(fs::exists(opener.dir.path() / "pwned"));
}

TEST(RevealPath, MissingPathOrMissingOpenerAnswersQuietly) {
  // An opener that exits with status 2 still gives an ok answer.
  FakeOpener opener("exit 2");
  EXPECT_TRUE(lib::reveal_path("/no/such/file.csv").ok());
  // PATH now holds only the test directory, and the script is removed, so no opener can be found.
  setenv("PATH", opener.dir.path().c_str(), 1);
  fs::remove(opener.dir.path() / "xdg-open");
  EXPECT_TRUE(lib::reveal_path("/no/such/file.csv").ok());  // no opener at all: nothing to report
}

TEST(RevealPath, AnOpenerThatHangsDoesNotHoldTheCallerForever) {
  // The opener sleeps 12 seconds; the call must return in under 15 but not before 9, so
  // reveal_path waits a bounded time.
  FakeOpener opener("exec sleep 12");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(lib::reveal_path("/tmp").ok());
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_LT(waited, std::chrono::seconds(15));
  EXPECT_GE(waited, std::chrono::seconds(9));
}

}  // namespace
