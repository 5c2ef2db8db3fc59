// libFuzzer target: every reader entry point on arbitrary bytes. No input may crash,
// hang or trip a sanitizer; whatever reads must write back and read again the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/json/json.h"
#include "src/db/records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto v = json::parse(text)) {
    auto again = json::parse(json::write(*v));
    if (!again || json::write(*again) != json::write(*v)) std::abort();
    (void)json::describe(*v);
  }
  if (auto rows = db::read_invoices(text)) {
    auto back = db::read_invoices(db::write_invoices(*rows));
    if (!back || *back != *rows) std::abort();
  }
  if (auto row = db::read_invoice(text)) (void)db::write_invoices({*row});
  if (auto file = db::read_invoice_file(text)) {
    if (!json::parse(db::write_invoice_files({*file}))) std::abort();
  }
  if (auto keys = db::read_processed_keys(text)) {
    auto back = db::read_processed_keys(db::write_processed_pairs(*keys));
    if (!back || *back != *keys) std::abort();
  }
  return 0;
}
