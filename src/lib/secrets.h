// The credential-store door: the two named secrets of the settings, each one item of
// the Secret Service's default collection with the attributes service = the application's
// identifier and account = the secret's name. A value never reaches a log or an error text.
#pragma once

#include <string>

#include "shell/result.h"

namespace lib {

// The stored value, or "" when none is stored.
shell::Result<std::string> read_secret(const std::string& service, const std::string& name);

// Stores value under name, replacing an earlier one ("" is stored like any text).
shell::Result<void> write_secret(const std::string& service, const std::string& name, const std::string& value);

}  // namespace lib
