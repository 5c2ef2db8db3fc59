// The shared database state: the one connection of the process behind one lock.
//
// Thread-safety: lock() may be called from any thread; the Connection is reached only
// through a Guard, so one holder at a time uses it.
//
// Poisoning: a holder "fails while holding" the lock when an exception unwinds through
// its Guard (the command boundary catches it and answers an error). The Guard then marks
// the state poisoned before it releases the lock, since the connection may be left in
// the middle of that holder's work, and every later lock() answers
// "poisoned lock: another task failed inside". There is no way back but a restart.
#pragma once

#include <atomic>
#include <mutex>

#include "shell/result.h"
#include "src/db/connection.h"

namespace db {

inline constexpr const char* kPoisonedLock = "poisoned lock: another task failed inside";

class DbState {
 public:
  explicit DbState(Connection conn) : conn_(std::move(conn)) {}

  class Guard {
   public:
    Guard(Guard&& other) noexcept = default;
    Guard& operator=(Guard&&) = delete;
    ~Guard();

    Connection& conn() { return state_->conn_; }

   private:
    friend class DbState;
    explicit Guard(DbState& state);

    DbState* state_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_entry_;
  };

  // Waits for the lock; fails when an earlier holder left it poisoned.
  shell::Result<Guard> lock();

  bool poisoned() const { return poisoned_.load(); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  Connection conn_;
};

}  // namespace db
