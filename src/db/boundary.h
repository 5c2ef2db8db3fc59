// The command boundary: nothing thrown inside a command body leaves it. An exception
// becomes the command's error text; when it unwound through a held DbState guard, that
// guard has poisoned the lock on its way out.
#pragma once

#include <exception>

#include "shell/json/value.h"
#include "shell/result.h"

namespace db {

template <class Body>
shell::Result<json::Value> guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::exception& e) {
    return shell::fail(e.what());
  } catch (...) {
    return shell::fail("unknown failure");
  }
}

}  // namespace db
