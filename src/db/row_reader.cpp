/*
 * Turns one SQLite result row into a record by reading its columns strictly by position through
 * Columns, which holds the next column index and one ok flag shared by every read. A NULL in a
 * required column, a value of another storage type, text that is not valid UTF-8, or an integer
 * outside the asked range clears the flag. The caller then gets nullopt for the whole row. The
 * select must list its columns in the record's field order, since nothing here matches columns by
 * name.
 */
#include "src/db/row_reader.h"

#include <sqlite3.h>

#include <cstdint>
#include <limits>

namespace db {
namespace {

// Each lead byte fixes the sequence length: 0xC0, 0xC1 and 0xF5 and above are rejected outright,
// and a stray continuation byte (0x80 to 0xBF) as a lead also fails.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4, cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text fails here, before any byte past the end is read.
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and code points beyond U+10FFFF are not UTF-8.
    if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      // Examples: E0 80 80 decodes to 0, below 0x800, so it is overlong; ED A0 80 decodes to
      // 0xD800, a surrogate; F4 90 80 80 decodes to 0x110000, which is too large.
      return false;
    }
    i += len;
  }
  return true;
}

// Reads the columns of one row left to right; any value that does not convert marks
// the whole row as failed.
class Columns {
 public:
  explicit Columns(const Statement& row) : row_(row) {}

  bool ok() const { return ok_; }

  // next_ advances even when the read fails, so the columns after it keep their positions; no
  // storage type is converted, so an INTEGER or BLOB here fails.
  std::optional<std::string> optional_text() {
    const int c = next_++;
    switch (row_.column_type(c)) {
      case SQLITE_NULL: return std::nullopt;
      case SQLITE_TEXT:
        if (auto t = row_.column_text(c); valid_utf8(t)) return std::string(t);
        [[fallthrough]];
      default: ok_ = false; return std::nullopt;
    }
  }
  // The NULL test must run before optional_text advances next_; a NULL here fails the row, and the
  // empty string returned is never used by a caller that checks ok.
  std::string text() {
    const bool was_null = row_.column_type(next_) == SQLITE_NULL;
    auto t = optional_text();
    if (was_null) ok_ = false;
    return t.value_or(std::string());
  }

  // The range is inclusive; a FLOAT column fails rather than being truncated.
  std::optional<std::int64_t> optional_integer(std::int64_t min = std::numeric_limits<std::int64_t>::min(),
                                               std::int64_t max = std::numeric_limits<std::int64_t>::max()) {
    const int c = next_++;
    switch (row_.column_type(c)) {
      case SQLITE_NULL: return std::nullopt;
      case SQLITE_INTEGER:
        if (auto v = row_.column_int(c); v >= min && v <= max) return v;
        [[fallthrough]];
      default: ok_ = false; return std::nullopt;
    }
  }
  std::int64_t integer(std::int64_t min = std::numeric_limits<std::int64_t>::min(),
                       std::int64_t max = std::numeric_limits<std::int64_t>::max()) {
    const bool was_null = row_.column_type(next_) == SQLITE_NULL;
    auto v = optional_integer(min, max);
    if (was_null) ok_ = false;
    return v.value_or(0);
  }

 private:
  const Statement& row_;
  int next_ = 0;
  bool ok_ = true;
};

// The value is built before the check, so a failed row still runs every column read; only the
// result is dropped.
template <class T>
std::optional<T> if_ok(const Columns& cols, T value) {
  if (!cols.ok()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<InvoiceRow> invoice_from_row(const Statement& row) {
  Columns c(row);
  // Braced initialisers run left to right: columns are read in field order.
  InvoiceRow r{c.text(),          c.optional_text(), c.text(),          c.optional_text(), c.optional_text(),
               c.optional_text(), c.optional_text(), c.optional_text(), c.optional_text(), c.optional_text(),
               c.optional_text(), c.optional_text(), c.optional_text(), c.optional_text(), c.optional_integer()};
  return if_ok(c, std::move(r));
}

std::optional<InvoiceFileRow> invoice_file_from_row(const Statement& row) {
  Columns c(row);
  InvoiceFileRow r{c.text(),    c.text(), c.text(),    c.integer(),
                   c.text(),    c.optional_text(), c.integer(), c.integer()};
  return if_ok(c, std::move(r));
}

std::optional<ProcessedKey> processed_key_from_row(const Statement& row) {
  Columns c(row);
  // The range check keeps the narrowing cast below exact: a uid of 4294967296 or -1 in the table
  // fails the row. att_index must be non-negative, since the column holds signed integers and the
  // record an unsigned one.
  const auto uid = c.integer(0, std::numeric_limits<std::uint32_t>::max());
  const auto att_index = c.integer(0);
  return if_ok(c, ProcessedKey{static_cast<std::uint32_t>(uid), static_cast<std::uint64_t>(att_index)});
}

std::optional<std::string> text_from_row(const Statement& row) {
  Columns c(row);
  // A NULL column gives nullopt with ok still true, as does a failed read, so the caller cannot
  // tell them apart from the result.
  auto t = c.optional_text();
  return c.ok() ? t : std::nullopt;
}

}  // namespace db
