#include "shell/plugins/shell_plugin.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <regex>
#include <thread>

#include "shell/os_error.h"

extern char** environ;

namespace shell::plugins {

bool open_allowed(std::string_view target) {
  static const std::regex rule(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)", std::regex::ECMAScript);
  return std::regex_search(target.begin(), target.end(), rule);
}

Result<void> launch_default_application(const std::string& target) {
  const char* argv[] = {"xdg-open", target.c_str(), nullptr};
  // The opener, and the application it starts, get none of our descriptors beyond the
  // standard three (the window's sockets, a request's connection).
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "xdg-open", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return fail(os_error(rc));
  // Reap it whenever it ends; the opener may stay until the application it started does.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

bool ShellPlugin::handle(std::string_view operation, Call& call) {
  if (operation != "open") return false;
  const json::Value* path = call.args.find("path");
  if (!path || !path->is_string()) {
    call.reply->reject("shell: a path is needed");
    return true;
  }
  const std::string& target = path->as_string();
  if (!open_ || !open_allowed(target)) {
    call.reply->reject("Not allowed to open path " + target);
    return true;
  }
  auto launched = launch_default_application(target);
  if (launched) {
    call.reply->resolve(nullptr);
  } else {
    call.reply->reject(launched.error());
  }
  return true;
}

std::string ShellPlugin::page_script() const {
  // A click on a link meant for a new window opens its address in the default
  // application instead of navigating. Only web, mail and telephone links; the open
  // rule is checked again on the other side.
  return R"JS((function () {
  if (window.__tavliOpenLinksInstalled) return;
  window.__tavliOpenLinksInstalled = true;
  document.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0) return;
    var node = event.target;
    var link = node && node.closest ? node.closest('a') : null;
    if (!link || link.target !== '_blank') return;
    var href = link.href;
    if (!href || !/^(https?:\/\/|mailto:|tel:)/.test(href)) return;
    event.preventDefault();
    var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tavli;
    if (!handler) return;
    Promise.resolve(handler.postMessage({ cmd: 'plugin:shell|open', args: { path: href } }))
      .catch(function (error) { console.error('[shell]', error); });
  }, true);
})();)JS";
}

}  // namespace shell::plugins
