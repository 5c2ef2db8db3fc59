// The path resolver ("path", part of the core set): the application data, desktop and
// home directories, and joining path parts.
#pragma once

#include "shell/plugin.h"

namespace shell::plugins {

class PathPlugin : public Plugin {
 public:
  std::string name() const override { return "path"; }
  bool handle(std::string_view operation, Call& call) override;
};

}  // namespace shell::plugins
