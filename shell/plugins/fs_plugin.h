// The file-system plug-in ("fs"): exists, mkdir (one level), write and read a text file,
// read a file's bytes. Paths are absolute; the access check has already limited them.
// Failures answer the system's text ("No such file or directory (os error 2)").
#pragma once

#include "shell/plugin.h"

namespace shell::plugins {

class FsPlugin : public Plugin {
 public:
  std::string name() const override { return "fs"; }
  bool handle(std::string_view operation, Call& call) override;
};

}  // namespace shell::plugins
