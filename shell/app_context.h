// The application's context as commands and hooks see it: identity, standard folders,
// shared state and the asynchronous run time. Free of GTK, so the headless driver
// (tools/tavli-invoke) and tests build one too.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "shell/result.h"

namespace shell {

// Per-user application data directory for an identifier: $XDG_DATA_HOME/<identifier>
// when XDG_DATA_HOME is an absolute path, else $HOME/.local/share/<identifier>.
Result<std::filesystem::path> resolve_app_data_dir(const std::string& identifier);
Result<std::filesystem::path> resolve_home_dir();
// The desktop folder (xdg user-dirs), else $HOME/Desktop.
Result<std::filesystem::path> resolve_desktop_dir();

class AppContext {
 public:
  explicit AppContext(std::string identifier) : identifier_(std::move(identifier)) {}
  virtual ~AppContext() = default;

  const std::string& identifier() const { return identifier_; }
  Result<std::filesystem::path> app_data_dir() const { return resolve_app_data_dir(identifier_); }

  // Shared state, one value per type, registered once (by the set-up hook) and read by commands.
  template <class T>
  void manage(std::shared_ptr<T> state) {
    std::lock_guard lock(state_mutex_);
    state_[std::type_index(typeid(T))] = std::move(state);
  }
  template <class T>
  std::shared_ptr<T> state() const {
    std::lock_guard lock(state_mutex_);
    auto it = state_.find(std::type_index(typeid(T)));
    return it == state_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

  // Runs work on a worker thread of the asynchronous run time; returns at once.
  virtual void spawn(std::function<void()> work);

 private:
  std::string identifier_;
  mutable std::mutex state_mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> state_;
};

}  // namespace shell
