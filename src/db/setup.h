// The database set-up, run once by the shell as its set-up hook before any command:
// opens (or creates) invoices.db in the application data directory, brings its schema
// to the current layout, makes the file rows an earlier start left "processing" "pending"
// again, registers the connection as DbState and creates the attachments folder.
#pragma once

#include "shell/app_context.h"
#include "shell/result.h"

namespace db {

// Success, or the first failure met with the failing layer's own text (path resolver,
// file system, SQLite). Writes the four start-up diagnostic lines to standard error.
shell::Result<void> setup_database(shell::AppContext& app);

}  // namespace db
