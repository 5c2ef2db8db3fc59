// The native dialog plug-in ("dialog"): GTK dialogs shown over the application's window,
// each answering when it closes.
//   open {multiple?, directory?, title?, filters?: [{name, extensions: [..]}]}
//        → the chosen path (or paths when multiple), or null when cancelled
//   save {title?, filters?, defaultPath?} → the chosen path, or null when cancelled;
//        defaultPath names the folder to start in, or the file (its folder and name)
//   message {message, title?, kind?: "info" | "warning" | "error"} → true once closed with OK
//   ask, confirm (the same arguments) → true for Yes / OK, false for No / Cancel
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
