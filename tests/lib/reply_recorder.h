// A Reply that keeps every answer it was given, for tests.
#pragma once

#include <condition_variable>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "shell/command.h"
#include "shell/json/value.h"

namespace libtest {

// Keeps the last value and the last error along with the total number of answers. If both resolve
// and reject are called, both optionals are set.
class ReplyRecorder : public shell::Reply {
 public:
  void resolve(json::Value result) override {
    std::lock_guard lock(mutex_);
    ++answers_;
    value_ = std::move(result);
    // Wakes every thread blocked in wait_for_answer.
    changed_.notify_all();
  }
  void reject(std::string error) override {
    std::lock_guard lock(mutex_);
    ++answers_;
    error_ = std::move(error);
    changed_.notify_all();
  }
  int answers() const {
    std::lock_guard lock(mutex_);
    return answers_;
  }
  // The predicate is checked before waiting, so an answer that already came returns true at once.
  // The result is false only if none arrives within bound.
  bool wait_for_answer(std::chrono::seconds bound) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return answers_ > 0; });
  }
  std::optional<json::Value> value() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  std::optional<std::string> error() const {
    std::lock_guard lock(mutex_);
    return error_;
  }

 private:
  // mutable lets the const getters lock it.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int answers_ = 0;
  std::optional<json::Value> value_;
  std::optional<std::string> error_;
};

}  // namespace libtest
