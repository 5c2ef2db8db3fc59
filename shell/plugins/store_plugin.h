// The key-value settings store plug-in ("store"): JSON files in the application data
// directory, each opened once and shared by every handle to it, saved by themselves
// shortly after each change (auto-save) and written back when the application exits.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "shell/plugin.h"
#include "shell/plugins/store_file.h"

namespace shell::plugins {

// Saves stores a while after their last change, on a thread of its own.
class AutoSaver {
 public:
  ~AutoSaver() { stop(); }
  void schedule(std::shared_ptr<StoreFile> store, std::chrono::milliseconds delay);
  // Ends the thread; saves still pending are dropped (the caller writes back what is left).
  void stop();

 private:
  void loop();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<std::shared_ptr<StoreFile>, std::chrono::steady_clock::time_point> due_;
  std::thread thread_;
  bool stopping_ = false;
};

class StorePlugin : public Plugin {
 public:
  ~StorePlugin() override;
  std::string name() const override { return "store"; }
  bool handle(std::string_view operation, Call& call) override;
  // Writes back every store with changes not yet saved.
  void on_exit() override;

 private:
  struct Handle {
    std::shared_ptr<StoreFile> store;
    std::optional<std::chrono::milliseconds> auto_save;
  };
  void load(Call& call);
  Result<json::Value> operate(std::string_view operation, const json::Value& args);

  std::mutex mutex_;
  std::map<std::int64_t, Handle> handles_;  // by resource id
  std::int64_t next_rid_ = 1;
  AutoSaver saver_;
};

}  // namespace shell::plugins
