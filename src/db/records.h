// The three stored records and their JSON forms. Plain values: no behaviour beyond
// reading and writing JSON text. Field order here is the order of JSON keys written,
// of columns selected and of parameters bound.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.h"

namespace db {

struct InvoiceRow {
  std::string id;
  std::optional<std::string> invoice_number;
  std::string source;
  std::optional<std::string> invoice_type;
  std::optional<std::string> invoice_date;
  std::optional<std::string> amount;  // read by string_or_number
  std::optional<std::string> tax;     // read by string_or_number
  std::optional<std::string> total;   // read by string_or_number
  std::optional<std::string> seller_name;
  std::optional<std::string> seller_tax_id;
  std::optional<std::string> buyer_name;
  std::optional<std::string> buyer_tax_id;
  std::optional<std::string> items;
  std::optional<std::string> remarks;
  std::optional<std::int64_t> recognized_at;

  friend bool operator==(const InvoiceRow&, const InvoiceRow&) = default;
};

struct InvoiceFileRow {
  std::string id;
  std::string file_path;
  std::string file_name;
  std::int64_t file_size = 0;
  std::string status;
  std::optional<std::string> error_message;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;

  friend bool operator==(const InvoiceFileRow&, const InvoiceFileRow&) = default;
};

struct ProcessedKey {
  std::uint32_t uid = 0;
  std::uint64_t att_index = 0;

  friend bool operator==(const ProcessedKey&, const ProcessedKey&) = default;
};

// Reading JSON text: each succeeds or fails as a whole, with the reader's error text.
shell::Result<InvoiceRow> read_invoice(std::string_view json);
shell::Result<std::vector<InvoiceRow>> read_invoices(std::string_view json);
shell::Result<InvoiceFileRow> read_invoice_file(std::string_view json);
shell::Result<std::vector<ProcessedKey>> read_processed_keys(std::string_view json);

// Writing compact JSON text; never fails.
// One element of a list, appended to out: a record's object, a processed key's pair
// ([12,0]) or a text's string. The list writers below join these.
void append_json(std::string& out, const InvoiceRow& row);
void append_json(std::string& out, const InvoiceFileRow& row);
void append_json(std::string& out, const ProcessedKey& key);
void append_json(std::string& out, std::string_view text);

std::string write_invoices(const std::vector<InvoiceRow>& rows);
std::string write_invoice_files(const std::vector<InvoiceFileRow>& rows);
std::string write_processed_pairs(const std::vector<ProcessedKey>& keys);  // [[12,0],...]
std::string write_strings(const std::vector<std::string>& texts);

}  // namespace db
