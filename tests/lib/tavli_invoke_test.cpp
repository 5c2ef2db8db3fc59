// tavli-invoke end to end: the same identifier, data directory and set-up as the app.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "pdf_builder.h"
#include "shell/base64.h"
#include "shell/json/json.h"
#include "src/lib/documents.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using libtest::run_program;
using libtest::TempDir;

// Each Invoke owns a home folder used as XDG_DATA_HOME. That entry is appended after the caller's
// entries, so it always wins over them.
struct Invoke {
  TempDir home;
  libtest::Run operator()(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
    std::vector<std::string> argv = {TAVLI_INVOKE_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    env.push_back("XDG_DATA_HOME=" + home.path().string());
    return run_program(argv, env);
  }
};

TEST(TavliInvoke, PrintsAnswersErrorsAndDeclinedNames) {
  Invoke invoke;
  const auto file = invoke.home.write("x.bin", "abcd");

  auto ok = invoke({"get_file_metadata", R"({"path":")" + file.string() + R"("})"});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.out, "{\"size\":4}\n");
  // The app's set-up creates its data folder under the XDG data directory on the first command.
  EXPECT_TRUE(fs::exists(invoke.home.path() / "com.tavlivat.desktop")) << "set-up ran in the XDG data dir";

  auto bad = invoke({"read_file_base64", R"({"path":5})"});
  EXPECT_EQ(bad.status, 1);
  // Argument errors and unknown commands exit with 1 and print their text on stdout.
  EXPECT_EQ(bad.out, "invalid args `path` for command `read_file_base64`: invalid type: integer `5`, expected a string\n");

  // Command names are matched case-sensitively.
  auto declined = invoke({"Read_file_base64"});
  EXPECT_EQ(declined.status, 1);
  EXPECT_EQ(declined.out, "Command Read_file_base64 not found\n");
}

// Text answers print as their JSON text, plain runs and escapes alike.
TEST(TavliInvoke, PrintsTextAnswersAsJsonStrings) {
  Invoke invoke;
  libtest::use_built_pdf_helper();
  // The fixed seed makes the same bytes on every run. 3,000,001 leaves a remainder of 1 when
  // divided by 3, so the base64 text ends in padding.
  std::mt19937_64 random(11);
  std::string bytes(3'000'001, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  const auto file = invoke.home.write("random.bin", bytes);
  const auto base64 = invoke({"read_file_base64", R"({"path":")" + file.string() + R"("})"});
  EXPECT_EQ(base64.status, 0) << base64.err;
  // EXPECT_TRUE rather than EXPECT_EQ, so a failure does not print two strings of several
  // megabytes.
  EXPECT_TRUE(base64.out == "\"" + shell::base64_encode(bytes) + "\"\n");

  const auto pdf = invoke.home.write("two-pages.pdf", libtest::text_pdf({libtest::show_text("Invoice \"12345\""),
                                                                          libtest::show_text("Total\t99.50")}));
  const auto text = lib::extract_pdf_text(pdf.string());
  ASSERT_TRUE(text.ok()) << text.error();
  // The quote, the tab and the page breaks in the text force escapes into the printed JSON string.
  ASSERT_NE(text->find('\n'), std::string::npos) << *text;
  const auto printed = invoke({"extract_pdf_text", R"({"path":")" + pdf.string() + R"("})"});
  EXPECT_EQ(printed.status, 0) << printed.err;
  EXPECT_EQ(printed.out, json::write(json::Value(*text)) + "\n");
}

TEST(TavliInvoke, SetUpFailureEndsWithStatus101) {
  Invoke invoke;
  const auto blocker = invoke.home.write("not-a-dir", "");
  // Calls run_program directly because Invoke would replace this XDG_DATA_HOME with its own home.
  auto run = run_program({TAVLI_INVOKE_PATH, "get_file_metadata", R"({"path":"/"})"},
                         {"XDG_DATA_HOME=" + blocker.string()});
  // The data path is a regular file, so set-up cannot create the app's folder and the program ends
  // with status 101.
  EXPECT_EQ(run.status, 101);
  EXPECT_TRUE(run.err.find("Failed to setup app: error encountered during setup hook: ") != std::string::npos) << run.err;
}

TEST(TavliInvoke, SecretsWithoutASecretServiceAnswerAnErrorText) {
  Invoke invoke;
  // Covers a bus address whose socket does not exist and an unset address; the bare "DISPLAY"
  // entry unsets DISPLAY too.
  for (const std::string& bus : std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus", "DBUS_SESSION_BUS_ADDRESS"}) {
    auto read = invoke({"read_secret", R"({"name":"apiKey"})"}, {bus, "DISPLAY"});
    EXPECT_EQ(read.status, 1) << bus;
    EXPECT_TRUE(read.out.starts_with("credential store unavailable: ")) << read.out;
    auto write = invoke({"write_secret", R"({"name":"apiKey","value":"sk-never-shown"})"}, {bus, "DISPLAY"});
    EXPECT_EQ(write.status, 1) << bus;
    EXPECT_TRUE(write.out.starts_with("credential store unavailable: ")) << write.out;
    // The secret value must appear in neither output stream.
    EXPECT_EQ(write.out.find("sk-never-shown"), std::string::npos);
    EXPECT_EQ(write.err.find("sk-never-shown"), std::string::npos);
  }
}

// The item is the one other tools find: service = the app's identifier, account = the name.
TEST(TavliInvoke, SecretIsOneItemUnderTheAppsIdentifierAndPersistsAcrossProcesses) {
  Invoke invoke;
  auto before = invoke({"read_secret", R"({"name":"emailPassword"})"});
  ASSERT_EQ(before.status, 0) << before.out;
  ASSERT_EQ(invoke({"write_secret", R"({"name":"emailPassword","value":"pw-across-runs"})"}).status, 0);
  EXPECT_EQ(invoke({"read_secret", R"({"name":"emailPassword"})"}).out, "\"pw-across-runs\"\n");
  // secret-tool prints the stored value without a trailing newline.
  auto lookup = run_program(
      {"/usr/bin/secret-tool", "lookup", "service", "com.tavlivat.desktop", "account", "emailPassword"});
  EXPECT_EQ(lookup.out, "pw-across-runs");
  // Put the earlier value back (its JSON text is the answer printed before).
  const std::string old = before.out.substr(0, before.out.size() - 1);
  EXPECT_EQ(invoke({"write_secret", R"({"name":"emailPassword","value":)" + old + "}"}).status, 0);
}

}  // namespace
