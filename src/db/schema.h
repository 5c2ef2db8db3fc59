// The schema of invoices.db and its migration from earlier layouts.
#pragma once

#include "shell/result.h"
#include "src/db/connection.h"

namespace db {

// Creates the tables and indexes that are missing and brings an earlier invoices table
// to the current layout. Running it on a current database changes nothing.
shell::Result<void> create_or_migrate_schema(Connection& conn);

}  // namespace db
