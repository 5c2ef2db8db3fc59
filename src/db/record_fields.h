// The field tables of the three records: JSON key, column, type and member, in field
// order. The JSON reader and writer walk them; the row reader and the statements may too.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "src/db/records.h"

namespace db {

enum class FieldType {
  Text,          // required string
  OptionalText,  // string; missing or null is absent
  Money,         // key required; string_or_number, null is absent
  Int64,         // required integer
  OptionalInt64, // integer; missing or null is absent
  UInt32,        // required integer
  UInt64,        // required integer
};

// The name a type error gives the kind a field needs.
constexpr std::string_view expected_kind(FieldType type) {
  switch (type) {
    case FieldType::Int64:
    case FieldType::OptionalInt64: return "i64";
    case FieldType::UInt32: return "u32";
    case FieldType::UInt64: return "u64";
    default: return "a string";
  }
}

constexpr bool is_required(FieldType type) {
  return type != FieldType::OptionalText && type != FieldType::OptionalInt64;
}

// One field; the member pointer that matches its type is set, the others are null.
template <class R>
struct Field {
  std::string_view key;
  std::string_view column;
  FieldType type;
  std::string R::*text = nullptr;                      // Text
  std::optional<std::string> R::*optional_text = nullptr;  // OptionalText, Money
  std::int64_t R::*int64 = nullptr;                    // Int64
  std::optional<std::int64_t> R::*optional_int64 = nullptr;  // OptionalInt64
  std::uint32_t R::*uint32 = nullptr;                  // UInt32
  std::uint64_t R::*uint64 = nullptr;                  // UInt64
};

template <class R>
struct RecordTable {
  std::string_view name;  // "InvoiceRow": type errors say "struct InvoiceRow"
  std::span<const Field<R>> fields;
};

namespace field {

template <class R>
constexpr Field<R> of(std::string_view key, std::string_view column, std::string R::*m) {
  Field<R> f{key, column, FieldType::Text};
  f.text = m;
  return f;
}
template <class R>
constexpr Field<R> of(std::string_view key, std::string_view column, std::optional<std::string> R::*m) {
  Field<R> f{key, column, FieldType::OptionalText};
  f.optional_text = m;
  return f;
}
template <class R>
constexpr Field<R> money(std::string_view key, std::string_view column, std::optional<std::string> R::*m) {
  Field<R> f{key, column, FieldType::Money};
  f.optional_text = m;
  return f;
}
template <class R>
constexpr Field<R> of(std::string_view key, std::string_view column, std::int64_t R::*m) {
  Field<R> f{key, column, FieldType::Int64};
  f.int64 = m;
  return f;
}
template <class R>
constexpr Field<R> of(std::string_view key, std::string_view column, std::optional<std::int64_t> R::*m) {
  Field<R> f{key, column, FieldType::OptionalInt64};
  f.optional_int64 = m;
  return f;
}
template <class R>
constexpr Field<R> of(std::string_view key, std::string_view column, std::uint32_t R::*m) {
  Field<R> f{key, column, FieldType::UInt32};
  f.uint32 = m;
  return f;
}
template <class R>
constexpr Field<R> of(std::string_view key, std::string_view column, std::uint64_t R::*m) {
  Field<R> f{key, column, FieldType::UInt64};
  f.uint64 = m;
  return f;
}

}  // namespace field

inline constexpr Field<InvoiceRow> kInvoiceFields[] = {
    field::of("id", "id", &InvoiceRow::id),
    field::of("invoiceNumber", "invoice_number", &InvoiceRow::invoice_number),
    field::of("source", "source", &InvoiceRow::source),
    field::of("invoiceType", "invoice_type", &InvoiceRow::invoice_type),
    field::of("invoiceDate", "invoice_date", &InvoiceRow::invoice_date),
    field::money("amount", "amount", &InvoiceRow::amount),
    field::money("tax", "tax", &InvoiceRow::tax),
    field::money("total", "total", &InvoiceRow::total),
    field::of("sellerName", "seller_name", &InvoiceRow::seller_name),
    field::of("sellerTaxId", "seller_tax_id", &InvoiceRow::seller_tax_id),
    field::of("buyerName", "buyer_name", &InvoiceRow::buyer_name),
    field::of("buyerTaxId", "buyer_tax_id", &InvoiceRow::buyer_tax_id),
    field::of("items", "items", &InvoiceRow::items),
    field::of("remarks", "remarks", &InvoiceRow::remarks),
    field::of("recognizedAt", "recognized_at", &InvoiceRow::recognized_at),
};

inline constexpr Field<InvoiceFileRow> kInvoiceFileFields[] = {
    field::of("id", "id", &InvoiceFileRow::id),
    field::of("filePath", "file_path", &InvoiceFileRow::file_path),
    field::of("fileName", "file_name", &InvoiceFileRow::file_name),
    field::of("fileSize", "file_size", &InvoiceFileRow::file_size),
    field::of("status", "status", &InvoiceFileRow::status),
    field::of("errorMessage", "error_message", &InvoiceFileRow::error_message),
    field::of("createdAt", "created_at", &InvoiceFileRow::created_at),
    field::of("updatedAt", "updated_at", &InvoiceFileRow::updated_at),
};

inline constexpr Field<ProcessedKey> kProcessedKeyFields[] = {
    field::of("uid", "uid", &ProcessedKey::uid),
    field::of("att_index", "att_index", &ProcessedKey::att_index),
};

inline constexpr RecordTable<InvoiceRow> kInvoiceTable{"InvoiceRow", kInvoiceFields};
inline constexpr RecordTable<InvoiceFileRow> kInvoiceFileTable{"InvoiceFileRow", kInvoiceFileFields};
inline constexpr RecordTable<ProcessedKey> kProcessedKeyTable{"ProcessedKey", kProcessedKeyFields};

}  // namespace db
