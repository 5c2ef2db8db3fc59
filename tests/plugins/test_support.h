// Helpers of the plug-in tests: a reply that records its answer, calls, a temp folder.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "shell/app_context.h"
#include "shell/command.h"
#include "shell/json/value.h"

namespace plugin_tests {

class RecordingReply : public shell::Reply {
 public:
  void resolve(json::Value result) override { answer(std::move(result), {}); }
  void reject(std::string error) override { answer({}, std::move(error)); }

  // Waits for the answer; false on time-out.
  bool wait(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return done_.wait_for(lock, limit, [&] { return answered_; });
  }
  bool answered() {
    std::lock_guard lock(mutex_);
    return answered_;
  }
  json::Value value;
  std::optional<std::string> error;

 private:
  void answer(json::Value v, std::optional<std::string> e) {
    std::lock_guard lock(mutex_);
    if (answered_) return;
    value = std::move(v);
    error = std::move(e);
    answered_ = true;
    done_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable done_;
  bool answered_ = false;
};

struct TestCall {
  shell::Call call;
  std::shared_ptr<RecordingReply> reply = std::make_shared<RecordingReply>();
  TestCall(json::Value args, shell::AppContext* app = nullptr) {
    call.args = std::move(args);
    call.reply = reply;
    call.app = app;
  }
};

// A fresh folder under the test work directory (TAVLI_TEST_WORK, else the system's temp).
inline std::filesystem::path make_temp_dir(const std::string& name) {
  const char* work = std::getenv("TAVLI_TEST_WORK");
  std::filesystem::path base = work && *work ? work : std::filesystem::temp_directory_path().string();
  std::string pattern = (base / ("plugins-" + name + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return {};
  return std::filesystem::path(pattern);
}

}  // namespace plugin_tests
