// Opening links with the system's default application ("opener"), and the page script
// that hands it every link meant for a new window.
#pragma once

#include <string>
#include <string_view>

#include "shell/plugin.h"

namespace shell::plugins {

// The open rule: a mail, telephone or web link ("^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+").
bool open_allowed(std::string_view target);

class OpenerPlugin : public Plugin {
 public:
  // open: the "open" setting; without it no target is opened at all.
  explicit OpenerPlugin(bool open) : open_(open) {}
  std::string name() const override { return "opener"; }
  bool handle(std::string_view operation, Call& call) override;
  std::string page_script() const override;

 private:
  bool open_;
};

// Starts the desktop's opener (xdg-open) for the target without a shell and without
// waiting for it; fails with the system's text when it cannot be started.
Result<void> launch_default_application(const std::string& target);

}  // namespace shell::plugins
