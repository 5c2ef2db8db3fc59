/*
 * A Guard records the number of uncaught exceptions when it is taken and, on destruction, poisons
 * the state if more are in flight while it still owns the lock.
 */
#include "src/db/db_state.h"

#include <exception>

namespace db {

DbState::Guard::Guard(DbState& state)
    : state_(&state), lock_(state.mutex_), exceptions_at_entry_(std::uncaught_exceptions()) {}

DbState::Guard::~Guard() {
  if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_entry_) state_->poisoned_ = true;
}

shell::Result<DbState::Guard> DbState::lock() {
  Guard guard(*this);
  // The guard destroyed by this return unlocks without poisoning, since no exception is unwinding.
  if (poisoned_) return shell::fail(kPoisonedLock);
  return guard;
}

}  // namespace db
