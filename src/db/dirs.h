// Creating a directory with all its missing parents. An existing directory is no error;
// anything else that stands in the way is. Failures read as the system's message for
// the error number + " (os error " + the number + ")".
#pragma once

#include <filesystem>

#include "shell/result.h"

namespace db {

shell::Result<void> create_dir_all(const std::filesystem::path& dir);

}  // namespace db
