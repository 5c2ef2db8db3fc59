/*
 * Implements the shared test helpers. TempDir makes a unique folder with mkdtemp under
 * TAVLI_TEST_WORK, or /tmp when that is unset or empty, and removes the whole tree when it is
 * destroyed. run_program builds the child's environment from this process's environment plus the
 * given overrides, spawns argv[0] directly, sends stdout and stderr to files in its own TempDir,
 * waits for the child and reads both files back.
 */
#include "support.h"

#include "src/lib/documents.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace libtest {

TempDir::TempDir() {
  const char* base = std::getenv("TAVLI_TEST_WORK");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/lib-test.XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so the string's own buffer receives the final name.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(const std::string& name, std::string_view bytes) const {
  const auto file = path_ / name;
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

Run run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  std::map<std::string, std::string> vars;
  // Entries are keyed by the name before '=', so an override for the same name replaces the
  // inherited entry.
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    vars[entry.substr(0, entry.find('='))] = entry;
  }
  for (const std::string& entry : env) {
    const auto eq = entry.find('=');
    // An entry without '=' unsets that name: {"DISPLAY"} removes DISPLAY, while {"A=1"} replaces
    // or adds A.
    if (eq == std::string::npos) {
      vars.erase(entry);
    } else {
      vars[entry.substr(0, eq)] = entry;
    }
  }
  std::vector<char*> envp;
  // envp points into the strings held by vars, which stays alive until the spawn has run.
  for (auto& [key, entry] : vars) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  TempDir dir;
  const std::string out = (dir.path() / "out").string(), err = (dir.path() / "err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // stdin comes from /dev/null so the child never waits for input. Output goes to files, not
  // pipes, so a large output cannot block the child while this thread waits.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  Run run;
  // posix_spawn does not search PATH, so argv[0] must be a full path. If the spawn fails, status
  // stays -1 and out and err are read from whatever the files hold.
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal reports 128 plus the signal, so SIGSEGV (11) gives 139.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = read_file(out);
  run.err = read_file(err);
  return run;
}

// Only the path is set; every other field keeps its default.
void use_built_pdf_helper() { lib::use_pdf_text_helper({.path = TAVLI_PDF_TEXT_HELPER_PATH}); }

}  // namespace libtest
