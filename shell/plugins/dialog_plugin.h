// The native dialog plug-in ("dialog"): the open-file dialog, a GTK file chooser shown
// over the application's window. Answers the chosen path (or paths), or null when the
// user cancels.
//   open {multiple?, directory?, title?, filters?: [{name, extensions: [..]}]}
#pragma once

#include "shell/plugin.h"

namespace shell::plugins {

class DialogPlugin : public Plugin {
 public:
  std::string name() const override { return "dialog"; }
  // Runs on the main thread, as every plug-in call does; the dialog answers when it closes.
  bool handle(std::string_view operation, Call& call) override;
};

}  // namespace shell::plugins
