/*
 * Tests lib::extract_pdf_text against PDFs built on the fly: page order, symlinks, encryption,
 * text outside the crop box, mixed scripts, a non-embedded Chinese font, scanned pages, refused
 * files and file-system errors. The PdfText fixture gives each test a fresh TempDir and reinstalls
 * the built helper before it runs. Exact text is checked against pdftotext's output for the same
 * file. Crashing, hanging, failing and missing helpers are produced by registering small shell
 * scripts with a 300 ms limit, and a hostile corpus is run four at a time under a 4 s limit.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "pdf_builder.h"
#include "src/lib/documents.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using libtest::TempDir;

class PdfText : public ::testing::Test {
 protected:
  // Runs before every test because some tests replace the helper with a script or a different time
  // limit, and that choice must not reach the next test.
  void SetUp() override { libtest::use_built_pdf_helper(); }
  TempDir dir;
  fs::path write(const std::string& name, const std::string& bytes) { return dir.write(name, bytes); }
  // Writes a 256-bit encrypted copy with the given user password and a fixed owner password. The
  // password is part of the output name, so calls with different passwords do not overwrite each
  // other. EXPECT rather than ASSERT records a qpdf failure but still returns the path.
  fs::path qpdf_encrypt(const fs::path& in, const std::string& user_password) {
    const auto out = dir.path() / ("encrypted-" + user_password + ".pdf");
    auto run = libtest::run_program(
        {"/usr/bin/qpdf", "--encrypt", user_password, "owner-secret", "256", "--", in.string(), out.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    return out;
  }
};

// Removes leading and trailing blanks, including form feeds that end each page. Input made only of
// those characters gives "". For example "\n发票\f" becomes "发票".
std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n\f");
  return first == std::string::npos ? "" : s.substr(first, s.find_last_not_of(" \t\r\n\f") - first + 1);
}

TEST_F(PdfText, ReadsEveryPageInOrderThroughLinksAndTheEmptyPassword) {
  const auto pdf = write("two-pages.pdf", libtest::text_pdf({libtest::show_text("Invoice 12345"),
                                                              libtest::show_text("Total 99.50")}));
  auto text = lib::extract_pdf_text(pdf.string());
  ASSERT_TRUE(text.ok()) << text.error();
  // Both pages must be present, and the first page's text must come first.
  const auto first = text->find("Invoice 12345"), second = text->find("Total 99.50");
  ASSERT_NE(first, std::string::npos) << *text;
  ASSERT_NE(second, std::string::npos) << *text;
  EXPECT_LT(first, second);

  // A path through a symlink must give exactly the same text as the file itself.
  fs::create_symlink(pdf, dir.path() / "link.pdf");
  EXPECT_EQ(lib::extract_pdf_text((dir.path() / "link.pdf").string()).value(), *text);

  // A document whose user password is empty must open without being asked for one.
  auto open_with_empty_password = lib::extract_pdf_text(qpdf_encrypt(pdf, "").string());
  ASSERT_TRUE(open_with_empty_password.ok()) << open_with_empty_password.error();
  EXPECT_NE(open_with_empty_password->find("Invoice 12345"), std::string::npos);
}

// The whole text of every page, as pdftotext (the same text engine) finds it: text
// outside a small crop box, and lines mixing Arabic, Japanese, Chinese and Latin.
TEST_F(PdfText, TextOfWholePagesMatchesPdftotext) {
  // The crop box [60 60 300 200] leaves most of the text outside it. Equality with pdftotext
  // therefore means the whole page is read, not only the cropped area.
  const std::vector<std::pair<std::string, std::string>> documents = {
      {"cropped.pdf", libtest::cropped_pdf({"BT /F1 12 Tf 72 720 Td (Seller outside the crop box) Tj ET "
                                            "BT /F1 12 Tf 72 100 Td (Total inside) Tj ET",
                                            libtest::show_text("Second page, all outside")},
                                           "[60 60 300 200]")},
      {"mixed.pdf", libtest::typeset_pdf({"Invoice 发票号码 12345\n"
                                          "مرحبا بالعالم هذا نص عربي طويل في سطر واحد\n"
                                          "日本語のテキストです。請求書の合計は九十九円です。\n"
                                          "Total 99.50 العربية 日本語 mixed line",
                                          "第二页 الصفحة الثانية ページ二 page two"})},
  };
  for (const auto& [name, bytes] : documents) {
    const auto pdf = write(name, bytes);
    auto reference = libtest::run_program({"/usr/bin/pdftotext", "-enc", "UTF-8", pdf.string(), "-"});
    ASSERT_EQ(reference.status, 0) << reference.err;
    // Guards against both sides being empty or tiny and so matching trivially.
    ASSERT_GT(reference.out.size(), 60u) << name;
    auto text = lib::extract_pdf_text(pdf.string());
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(*text, reference.out) << name;
  }
}

// STSong-Light with the UniGB-UCS2-H encoding, not embedded, as many Chinese invoices
// name it: its text comes out through the machine's CJK mapping data (poppler-data).
TEST_F(PdfText, StandardChineseFontGivesItsText) {
  auto text = lib::extract_pdf_text(write("stsong.pdf", libtest::standard_chinese_font_pdf("53D17968")).string());
  ASSERT_TRUE(text.ok()) << text.error();
  // trimmed drops the page's trailing form feed, so only the decoded characters remain.
  EXPECT_EQ(trimmed(*text), "发票");
}

// Without that data (hidden here under a private mount) the answer is the page's form
// feed alone, and poppler's note on the missing language pack reaches the program's
// standard error.
TEST_F(PdfText, MissingLanguagePackIsToldOnStandardError) {
  // Both unshare and mount need root, so the test is skipped for other users.
  if (::geteuid() != 0) GTEST_SKIP() << "a private mount needs root";
  const auto pdf = write("stsong.pdf", libtest::standard_chinese_font_pdf("53D17968"));
  fs::create_directory(dir.path() / "empty");
  // unshare gives the shell its own mount namespace, so the bind mount hides /usr/share/poppler
  // only for this child. In the -c script, $0, $1 and $2 are the three arguments that follow it:
  // the empty folder, the invoke program and the JSON arguments. XDG_DATA_HOME keeps the app's
  // set-up inside the temporary folder.
  auto run = libtest::run_program(
      {"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
       R"(mount --bind "$0" /usr/share/poppler && exec "$1" extract_pdf_text "$2")", (dir.path() / "empty").string(),
       TAVLI_INVOKE_PATH, R"({"path":")" + pdf.string() + R"("})"},
      {"XDG_DATA_HOME=" + dir.path().string()});
  EXPECT_EQ(run.status, 0) << run.err;
  // The printed answer is the JSON string for a lone form feed followed by a newline.
  EXPECT_EQ(run.out, "\"\\f\"\n");
  EXPECT_NE(run.err.find("mirel-pdf-text: Missing language pack for 'Adobe-GB1' mapping\n"), std::string::npos)
      << run.err;
}

TEST_F(PdfText, ScannedPageAnswersNearlyEmptyTextNotAnError) {
  auto text = lib::extract_pdf_text(write("scan.pdf", libtest::scanned_pdf()).string());
  ASSERT_TRUE(text.ok()) << text.error();
  // Allowing fewer than 10 bytes after trimming tolerates a few stray characters but no real text.
  EXPECT_LT(trimmed(*text).size(), 10u);
}

TEST_F(PdfText, DocumentsTheExtractorRefusesAnswerItsText) {
  // The length 33 is given explicitly because the bytes contain NULs, and a constructor reading a
  // plain char pointer would stop at the first one.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89", 33);
  const auto locked = qpdf_encrypt(write("plain.pdf", libtest::text_pdf({libtest::show_text("secret")})), "user-pw");
  // An empty file, a non-PDF file and a file locked with an unknown user password must all fail
  // while loading.
  for (const auto& path : {write("empty.pdf", ""), write("image.pdf", png), locked}) {
    auto text = lib::extract_pdf_text(path.string());
    ASSERT_FALSE(text.ok()) << path;
    EXPECT_TRUE(text.error().starts_with("failed to load PDF document")) << text.error();
  }
}

TEST_F(PdfText, FileSystemFailuresAnswerTheOsText) {
  // The OS error text is passed through with its errno: 2 for a missing file, 21 for a directory.
  EXPECT_EQ(lib::extract_pdf_text((dir.path() / "missing.pdf").string()).error(),
            "No such file or directory (os error 2)");
  EXPECT_EQ(lib::extract_pdf_text(dir.path().string()).error(), "Is a directory (os error 21)");
}

// Children of this process that ended and were never reaped.
int zombie_children() {
  // Entries under /proc that are not processes have no readable stat file; getline fails for them
  // and they are skipped.
  int zombies = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...: comm may hold spaces, so read after the last ')'.
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    char state = 0;
    long parent = 0;
    rest >> state >> parent;
    // Only direct children that are in state Z count. For example, "77 (a b) Z 1000 ..." read
    // after the last ')' gives state Z and parent 1000.
    if (parent == ::getpid() && state == 'Z') ++zombies;
  }
  return zombies;
}

// A stand-in helper program (a shell script) with a short time limit.
constexpr std::chrono::milliseconds kShortLimit{300};
// Each call rewrites the same helper.sh, replacing the previous script. owner_all makes the file
// executable. The 300 ms limit keeps the timeout case short.
void use_helper_script(const TempDir& dir, const std::string& body) {
  const auto script = dir.write("helper.sh", "#!/bin/sh\n" + body + "\n");
  fs::permissions(script, fs::perms::owner_all);
  lib::use_pdf_text_helper({script.string(), kShortLimit});
}

TEST_F(PdfText, AHelperThatCrashesHangsOrIsMissingAnswersAnErrorAndLeavesNoChild) {
  const auto pdf = write("doc.pdf", libtest::text_pdf({libtest::show_text("x")}));

  // The shell sends SIGSEGV to its own pid, so the helper ends by a signal rather than by exiting.
  use_helper_script(dir, "kill -SEGV $$");
  EXPECT_EQ(lib::extract_pdf_text(pdf.string()).error(), "PDF text extraction failed: the extractor crashed (Segmentation fault)");

  // exec replaces the shell with sleep, so the process the limit ends is the sleeper itself. The
  // 300 ms limit must answer well within 3 s.
  use_helper_script(dir, "exec sleep 30");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(lib::extract_pdf_text(pdf.string()).error(), "PDF text extraction timed out");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));

  // Output written before a non-zero exit is discarded, and the error gives the status.
  use_helper_script(dir, "printf 'partial'; exit 7");
  EXPECT_EQ(lib::extract_pdf_text(pdf.string()).error(), "PDF text extraction failed: the extractor exited with status 7");

  // A path that does not exist fails at start-up instead of at run time.
  lib::use_pdf_text_helper({(dir.path() / "no-such-helper").string(), kShortLimit});
  EXPECT_TRUE(lib::extract_pdf_text(pdf.string()).error().starts_with("PDF text extraction failed: cannot start"));

  // All four failing runs above must have reaped their child processes.
  EXPECT_EQ(zombie_children(), 0);
}

// Broken and hostile documents: each answers (a text or an error) within the time limit.
TEST_F(PdfText, HostileCorpusAlwaysAnswersInTime) {
  // Each run may take up to the limit plus 2000 ms, which leaves room for start-up while four runs
  // share the machine.
  constexpr int kLimitMs = 4000;
  lib::use_pdf_text_helper({TAVLI_PDF_TEXT_HELPER_PATH, std::chrono::milliseconds(kLimitMs)});
  const auto corpus = libtest::hostile_pdfs();
  ASSERT_GE(corpus.size(), 30u);
  std::vector<std::pair<std::string, fs::path>> files;
  for (const auto& [name, bytes] : corpus) files.emplace_back(name, write(name + ".pdf", bytes));

  // Four at a time, each child under its own memory limit.
  constexpr std::size_t kParallel = 4;
  // Each batch is joined before the next one starts, so at most kParallel extractions run at once.
  for (std::size_t begin = 0; begin < files.size(); begin += kParallel) {
    std::vector<std::future<void>> running;
    for (std::size_t i = begin; i < std::min(files.size(), begin + kParallel); ++i) {
      // i is captured by value because the loop changes it. files is captured by reference, which
      // is valid because every future is joined before the loop moves on.
      running.push_back(std::async(std::launch::async, [&, i] {
        const auto start = std::chrono::steady_clock::now();
        auto answer = lib::extract_pdf_text(files[i].second.string());
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_LT(took.count(), kLimitMs + 2000) << files[i].first;
        if (!answer.ok()) {
          EXPECT_FALSE(answer.error().empty()) << files[i].first;
        }
        // Prints a report row for each document; it is informational and is not checked.
        std::printf("%-28s %5lld ms  %s\n", files[i].first.c_str(), static_cast<long long>(took.count()),
                    answer.ok() ? ("text of " + std::to_string(answer->size()) + " bytes").c_str()
                                : answer.error().substr(0, 60).c_str());
      }));
    }
    // get() waits for the task and rethrows anything thrown inside it.
    for (auto& r : running) r.get();
  }
}

}  // namespace
