// Reading the records straight from JSON text through their field tables (no generic
// value in between), and writing them back as compact JSON text.
#include "src/db/records.h"

#include <charconv>
#include <limits>

#include "shell/json/json.h"
#include "shell/json/reader.h"
#include "src/db/record_fields.h"

namespace db {

namespace {

using json::Number;
using json::Reader;

// The invoice table is the largest of the three (15 fields against 8 and 2), so this bound covers
// the seen mask for every table.
static_assert(std::size(kInvoiceFields) <= 32, "the seen-keys mask has 32 bits");

// 24 bytes hold any 64-bit value: the longest, the i64 minimum, takes 20 characters with its sign.
// to_chars writes no terminator, so result.ptr marks the end.
template <class I>
void append_integer(std::string& out, I i) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, i);
  out.append(buffer, result.ptr);
}

// string_or_number: null is absent, a string its text, a number its writer's text, any
// other value its compact JSON text with object members sorted by key.
shell::Result<std::optional<std::string>> read_money(Reader& r, std::string& scratch) {
  // The first byte picks the branch without consuming it; an 'n' that does not begin null fails in
  // read_literal. A string is copied into the record's own string.
  switch (r.peek()) {
    case 'n': {
      if (auto ok = r.read_literal("null"); !ok) return std::move(ok).take_error();
      return std::optional<std::string>();
    }
    case '"': {
      auto text = r.read_string(scratch);
      if (!text) return std::move(text).take_error();
      return std::optional<std::string>(std::string(*text));
    }
    // Any other value (number, boolean, object, array) is read whole, so {"amount":12} stores the
    // text of 12 as the writer gives it, not a number.
    default: {
      auto value = r.read_value();
      if (!value) return std::move(value).take_error();
      return std::optional<std::string>(json::write_sorted(*value));
    }
  }
}

// An integer of a field's kind: a float fails with its type, an integer out of the
// kind's range with its value.
shell::Result<std::int64_t> read_signed(Reader& r, std::string_view kind) {
  int c = r.peek();
  // Only '-' or a digit can begin a number; anything else, e.g. "5" as a string or null, fails as
  // a type error naming the kind, with nothing read.
  if (c != '-' && (c < '0' || c > '9')) return r.invalid_type_next(kind);
  auto n = r.read_number();
  if (!n) return std::move(n).take_error();
  if (n->kind == Number::Kind::Int) return n->i;
  // A number the reader gives as UInt is treated as beyond i64's range, so it is a value error,
  // not a type error.
  if (n->kind == Number::Kind::UInt) return r.error_here(json::invalid_value(n->to_value(), kind));
  return r.error_here(json::invalid_type(n->to_value(), kind));
}

shell::Result<std::uint64_t> read_unsigned(Reader& r, std::string_view kind, std::uint64_t max) {
  int c = r.peek();
  if (c != '-' && (c < '0' || c > '9')) return r.invalid_type_next(kind);
  auto n = r.read_number();
  if (!n) return std::move(n).take_error();
  // For a UInt32 field: 1.0 fails as a type error, while -1 and 4294967296 fail as value errors
  // against max.
  if (n->kind == Number::Kind::Float) return r.error_here(json::invalid_type(n->to_value(), kind));
  // A negative Int cast here becomes a huge value, but the test below checks n->i < 0 first, so -1
  // is never read as 2^64-1.
  std::uint64_t u = n->kind == Number::Kind::UInt ? n->u : static_cast<std::uint64_t>(n->i);
  if ((n->kind == Number::Kind::Int && n->i < 0) || u > max) {
    return r.error_here(json::invalid_value(n->to_value(), kind));
  }
  return u;
}

template <class R>
shell::Result<void> read_field(Reader& r, const Field<R>& f, R& record, std::string& scratch) {
  // Null is taken here only for the two optional kinds. A required Text or Int64 meets 'n' in its
  // own branch and fails as a type error. Money handles its own null in read_money.
  const std::string_view kind = expected_kind(f.type);
  int c = r.peek();
  bool optional = f.type == FieldType::OptionalText || f.type == FieldType::OptionalInt64;
  if (optional && c == 'n') {
    if (auto ok = r.read_literal("null"); !ok) return ok;
    if (f.type == FieldType::OptionalText) (record.*f.optional_text).reset();
    else (record.*f.optional_int64).reset();
    return {};
  }
  switch (f.type) {
    case FieldType::Text:
    case FieldType::OptionalText: {
      if (c != '"') return r.invalid_type_next(kind);
      auto text = r.read_string(scratch);
      if (!text) return std::move(text).take_error();
      if (f.type == FieldType::Text) record.*f.text = *text;
      else (record.*f.optional_text).emplace(*text);
      return {};
    }
    case FieldType::Money: {
      auto money = read_money(r, scratch);
      if (!money) return std::move(money).take_error();
      // Money's key is required (is_required is true for it), yet a null value makes the member
      // absent.
      record.*f.optional_text = std::move(money).value();
      return {};
    }
    case FieldType::Int64:
    case FieldType::OptionalInt64: {
      auto i = read_signed(r, kind);
      if (!i) return std::move(i).take_error();
      if (f.type == FieldType::Int64) record.*f.int64 = *i;
      else record.*f.optional_int64 = *i;
      return {};
    }
    case FieldType::UInt32: {
      auto u = read_unsigned(r, kind, std::numeric_limits<std::uint32_t>::max());
      if (!u) return std::move(u).take_error();
      // read_unsigned has already bounded the value by the u32 maximum, so this cast keeps it
      // whole.
      record.*f.uint32 = static_cast<std::uint32_t>(*u);
      return {};
    }
    case FieldType::UInt64: {
      auto u = read_unsigned(r, kind, std::numeric_limits<std::uint64_t>::max());
      if (!u) return std::move(u).take_error();
      record.*f.uint64 = *u;
      return {};
    }
  }
  return {};
}

// The object form: members in any order, unknown keys read and ignored, then the first
// missing required key in field order fails.
template <class R>
shell::Result<void> read_object_form(Reader& r, const RecordTable<R>& table, R& record, std::string& scratch) {
  if (auto ok = r.open(); !ok) return ok;
  // Bit i stands for table.fields[i]; the static_assert above keeps every index below 32.
  std::uint32_t seen = 0;  // one bit per field
  bool first = true;
  std::string_view key;
  while (true) {
    auto more = r.next_key(first, key);
    if (!more) return std::move(more).take_error();
    if (!*more) break;
    std::size_t index = 0;
    while (index < table.fields.size() && table.fields[index].key != key) ++index;
    // A key not in the table still has its colon and value read, so the members after it stay in
    // step.
    if (index == table.fields.size()) {
      if (auto ok = r.read_colon(); !ok) return ok;
      if (auto ok = r.skip_value(); !ok) return ok;
      continue;
    }
    const Field<R>& f = table.fields[index];
    // A repeated known key fails even when both values agree; repeats of unknown keys pass.
    if (seen & (1u << index)) return r.error_here("duplicate field `" + std::string(f.key) + "`");
    seen |= 1u << index;
    if (auto ok = r.read_colon(); !ok) return ok;
    if (auto ok = read_field(r, f, record, scratch); !ok) return ok;
  }
  r.close();
  // Only required fields are checked, so an absent optional field keeps its value-initialised
  // default. For ProcessedKey, {"att_index":0} fails with "missing field `uid`".
  for (std::size_t i = 0; i < table.fields.size(); ++i) {
    if (is_required(table.fields[i].type) && !(seen & (1u << i))) {
      return r.error_here("missing field `" + std::string(table.fields[i].key) + "`");
    }
  }
  return {};
}

// The array form: the field values in field order, exactly as many as there are fields.
template <class R>
shell::Result<void> read_array_form(Reader& r, const RecordTable<R>& table, R& record, std::string& scratch) {
  if (auto ok = r.open(); !ok) return ok;
  std::size_t count = 0;
  bool first = true;
  while (true) {
    auto more = r.next_element(first);
    if (!more) return std::move(more).take_error();
    if (!*more) break;
    // Elements past the last field are skipped, not failed at once, so the error can give the true
    // length: [1,2,3] for ProcessedKey reports "invalid length 3, expected struct ProcessedKey
    // with 2 elements".
    auto ok = count < table.fields.size() ? read_field(r, table.fields[count], record, scratch) : r.skip_value();
    if (!ok) return ok;
    ++count;
  }
  r.close();
  if (count != table.fields.size()) {
    return r.error_here("invalid length " + std::to_string(count) + ", expected struct " + std::string(table.name) +
                        " with " + std::to_string(table.fields.size()) + " elements");
  }
  return {};
}

template <class R>
shell::Result<void> read_record(Reader& r, const RecordTable<R>& table, R& record, std::string& scratch) {
  // Only an object or an array can hold a record; anything else fails naming the struct, e.g.
  // "struct InvoiceRow".
  switch (r.peek()) {
    case '{': return read_object_form(r, table, record, scratch);
    case '[': return read_array_form(r, table, record, scratch);
    default: return r.invalid_type_next("struct " + std::string(table.name));
  }
}

// The record starts value-initialised, so optional fields the object form never meets stay absent;
// r.finish() must also succeed after the record is read.
template <class R>
shell::Result<R> read_one(std::string_view text, const RecordTable<R>& table) {
  Reader r(text);
  R record{};
  std::string scratch;
  if (auto ok = read_record(r, table, record, scratch); !ok) return std::move(ok).take_error();
  if (auto ok = r.finish(); !ok) return std::move(ok).take_error();
  return record;
}

// The outer value must be an array; [] gives an empty list. Each record is added before it is read
// and filled in place. Any failure returns only the error, never the records read so far.
template <class R>
shell::Result<std::vector<R>> read_list(std::string_view text, const RecordTable<R>& table) {
  Reader r(text);
  if (r.peek() != '[') return r.invalid_type_next("a sequence");
  if (auto ok = r.open(); !ok) return std::move(ok).take_error();
  std::vector<R> records;
  std::string scratch;
  bool first = true;
  while (true) {
    auto more = r.next_element(first);
    if (!more) return std::move(more).take_error();
    if (!*more) break;
    R& record = records.emplace_back();
    if (auto ok = read_record(r, table, record, scratch); !ok) return std::move(ok).take_error();
  }
  r.close();
  if (auto ok = r.finish(); !ok) return std::move(ok).take_error();
  return records;
}

// Every field is written in table order, with null for an absent optional, so the output is always
// the object form with all keys. Money is always written as a string: an amount read from 12 comes
// back as a quoted string.
template <class R>
void write_record(std::string& out, const RecordTable<R>& table, const R& record) {
  out += '{';
  bool first = true;
  for (const Field<R>& f : table.fields) {
    if (!first) out += ',';
    first = false;
    out += '"';
    out += f.key;  // keys need no escaping
    out += "\":";
    switch (f.type) {
      case FieldType::Text: json::write_string(out, record.*f.text); break;
      case FieldType::OptionalText:
      case FieldType::Money: {
        const auto& text = record.*f.optional_text;
        if (text) json::write_string(out, *text);
        else out += "null";
        break;
      }
      case FieldType::Int64: append_integer(out, record.*f.int64); break;
      case FieldType::OptionalInt64: {
        const auto& i = record.*f.optional_int64;
        if (i) append_integer(out, *i);
        else out += "null";
        break;
      }
      case FieldType::UInt32: append_integer(out, record.*f.uint32); break;
      case FieldType::UInt64: append_integer(out, record.*f.uint64); break;
    }
  }
  out += '}';
}

// The append_json overload for T picks each element's form; commas go only between elements, so an
// empty vector gives [].
template <class T>
std::string write_list(const std::vector<T>& elements) {
  std::string out = "[";
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) out += ',';
    append_json(out, elements[i]);
  }
  out += ']';
  return out;
}

}  // namespace

shell::Result<InvoiceRow> read_invoice(std::string_view json) { return read_one(json, kInvoiceTable); }

shell::Result<std::vector<InvoiceRow>> read_invoices(std::string_view json) {
  return read_list(json, kInvoiceTable);
}

shell::Result<InvoiceFileRow> read_invoice_file(std::string_view json) {
  return read_one(json, kInvoiceFileTable);
}

shell::Result<std::vector<ProcessedKey>> read_processed_keys(std::string_view json) {
  return read_list(json, kProcessedKeyTable);
}

void append_json(std::string& out, const InvoiceRow& row) { write_record(out, kInvoiceTable, row); }

void append_json(std::string& out, const InvoiceFileRow& row) { write_record(out, kInvoiceFileTable, row); }

// A key is written as the two-element array form, which read_array_form accepts for ProcessedKey,
// so [[12,0]] reads back as the same keys.
void append_json(std::string& out, const ProcessedKey& key) {
  out += '[';
  append_integer(out, key.uid);
  out += ',';
  append_integer(out, key.att_index);
  out += ']';
}

void append_json(std::string& out, std::string_view text) { json::write_string(out, text); }

std::string write_invoices(const std::vector<InvoiceRow>& rows) { return write_list(rows); }

std::string write_invoice_files(const std::vector<InvoiceFileRow>& rows) { return write_list(rows); }

std::string write_processed_pairs(const std::vector<ProcessedKey>& keys) { return write_list(keys); }

// Each text goes through json::write_string, which writes it as a JSON string literal.
std::string write_strings(const std::vector<std::string>& texts) { return write_list(texts); }

}  // namespace db
