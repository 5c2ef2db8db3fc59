// Records read back from the rows of the listing statements, columns in field order.
// A row whose values do not convert gives no record: a text field needs a TEXT value
// holding UTF-8 (NULL only where the field is optional), an integer field an INTEGER
// within the field's range (NULL only for recognized_at).
#pragma once

#include <optional>

#include "src/db/records.h"
#include "src/db/statement.h"

namespace db {

std::optional<InvoiceRow> invoice_from_row(const Statement& row);
std::optional<InvoiceFileRow> invoice_file_from_row(const Statement& row);
std::optional<ProcessedKey> processed_key_from_row(const Statement& row);
// One text column (the invoice numbers); NULL and non-text give nothing.
std::optional<std::string> text_from_row(const Statement& row);

}  // namespace db
