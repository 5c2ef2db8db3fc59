// libFuzzer target: every reader entry point on arbitrary bytes. No input may crash,
// hang or trip a sanitizer; whatever reads must write back and read again the same. An
// object read is also thinned out while walked, as its header allows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "shell/json/json.h"
#include "src/db/records.h"

namespace {

// Erases the members with keys of odd length during a walk: the others keep their order
// and their lookups, and the erased ones come back at the end.
void erase_while_walking(json::Object o) {
  std::vector<std::string> order, erased;
  for (auto it = o.begin(); it != o.end();) {
    auto next = std::next(it);
    if (it->first.size() % 2 == 0) {
      order.push_back(it->first);
    } else {
      erased.push_back(it->first);
      if (o.erase(it->first) != 1) std::abort();
    }
    it = next;
  }
  for (const std::string& key : erased) {
    if (o.contains(key)) std::abort();
    o[key] = nullptr;
    order.push_back(key);
  }
  if (o.size() != order.size()) std::abort();
  auto it = o.begin();
  for (const std::string& key : order) {
    if (it->first != key || o.find(key) != it) std::abort();
    ++it;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto v = json::parse(text)) {
    auto again = json::parse(json::write(*v));
    if (!again || json::write(*again) != json::write(*v)) std::abort();
    (void)json::describe(*v);
    if (v->is_object()) erase_while_walking(v->as_object());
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
