// The open-with-default-application plug-in ("shell"): opens a mail, telephone or web
// link with the system's default application, and puts into every page the script that
// hands it every link meant for a new window.
//   open {path: the target}
#pragma once

#include <string>
#include <string_view>

#include "shell/plugin.h"

namespace shell::plugins {

// The open rule: a mail, telephone or web link ("^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+").
bool open_allowed(std::string_view target);

class ShellPlugin : public Plugin {
 public:
  // open: the "open" setting; without it no target is opened at all.
  explicit ShellPlugin(bool open) : open_(open) {}
  std::string name() const override { return "shell"; }
  bool handle(std::string_view operation, Call& call) override;
  std::string page_script() const override;

 private:
  bool open_;
};

// Starts the desktop's opener (xdg-open) for the target without a shell and without
// waiting for it; fails with the system's text when it cannot be started.
Result<void> launch_default_application(const std::string& target);

}  // namespace shell::plugins
