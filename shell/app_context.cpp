/*
 * Works out the per-user directories the shell uses and starts background work. The home directory
 * comes from HOME, or else from the password entry of the current user. The data directory and the
 * desktop directory are built on it unless an absolute XDG variable gives another base. Each
 * resolver returns a Result, so a missing home comes back as an error rather than as a guessed
 * path.
 */
#include "shell/app_context.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

namespace shell {

Result<std::filesystem::path> resolve_home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home);
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) {
    return std::filesystem::path(pw->pw_dir);
  }
  return fail("No home directory found");
}

Result<std::filesystem::path> resolve_app_data_dir(const std::string& identifier) {
  // Only an absolute XDG_DATA_HOME counts; an empty or relative one falls back to
  // ~/.local/share/<identifier>.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
    return std::filesystem::path(xdg) / identifier;
  }
  auto home = resolve_home_dir();
  if (!home) return std::move(home).take_error();
  return *home / ".local" / "share" / identifier;
}

Result<std::filesystem::path> resolve_desktop_dir() {
  auto home = resolve_home_dir();
  if (!home) return std::move(home).take_error();
  // user-dirs.dirs holds lines like XDG_DESKTOP_DIR="$HOME/Desktop".
  std::filesystem::path config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
    config = xdg;
  } else {
    config = *home / ".config";
  }
  std::ifstream in(config / "user-dirs.dirs");
  for (std::string line; std::getline(in, line);) {
    const std::string key = "XDG_DESKTOP_DIR=\"";
    // Only lines that start with the key and end in a quote pass, so XDG_DESKTOP_DIR="$HOME/Work"
    // gives $HOME/Work, which expands to /home/u/Work.
    if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.rfind("$HOME", 0) == 0) value = home->string() + value.substr(5);
    // A value that is still not absolute after expansion is skipped, and a missing file reads no
    // lines, so both end at ~/Desktop.
    if (!value.empty() && value[0] == '/') return std::filesystem::path(value);
  }
  return *home / "Desktop";
}

// The thread is detached, so the caller cannot wait for it, and work must not refer to the
// caller's locals.
void AppContext::spawn(std::function<void()> work) { std::thread(std::move(work)).detach(); }

}  // namespace shell
