// Helpers for the lib tests: a private temporary folder and running a program.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace libtest {

// A fresh folder under TAVLI_TEST_WORK (or /tmp), removed at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path write(const std::string& name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);

struct Run {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};
// Runs argv[0] (no shell) with extra environment entries ("KEY=value"; "KEY" alone unsets).
Run run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

// Points extract_pdf_text at the helper built beside the tests.
void use_built_pdf_helper();

}  // namespace libtest
