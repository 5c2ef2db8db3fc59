// A plug-in of the shell: a named group of operations the page calls as
// "plugin:<name>|<operation>", each call first passed by the access check.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "shell/command.h"
#include "shell/result.h"

namespace shell {

class AppContext;

class Plugin {
 public:
  virtual ~Plugin() = default;

  // The name in "plugin:<name>|<operation>".
  virtual std::string name() const = 0;

  // Called once on the main thread, in the order the plug-ins were added, before the
  // window exists. A failure ends start-up (the application cannot run).
  virtual Result<void> init(AppContext&) { return {}; }

  // Handles one operation; answers through call.reply (now or later, from any thread).
  // Returns false for an operation it does not know; the shell then answers an error.
  virtual bool handle(std::string_view operation, Call& call) = 0;

  // Script put into every page before the page's own scripts run (may be empty).
  virtual std::string page_script() const { return {}; }

  // Called once on the main thread when the event loop has ended.
  virtual void on_exit() {}
};

// Decides whether a plug-in call may run, before the plug-in sees it: success, or the
// error text the call is refused with (naming the operation, the path or the address).
using AccessCheck =
    std::function<Result<void>(std::string_view plugin, std::string_view operation, const Call& call)>;

}  // namespace shell
