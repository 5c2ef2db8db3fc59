/*
 * Helpers shared by the database tests: answer turns a command result into comparable text,
 * invoice builds minimal invoice JSON.
 */
#include "tests/db/fixture.h"

#include "shell/json/json.h"

namespace dbtest {

std::string answer(const shell::Result<json::Value>& r) {
  if (!r) return "error: " + r.error();
  // A string result comes back bare, without JSON quotes; any other value as its JSON text.
  if (r->is_string()) return r->as_string();
  return json::write(*r);
}

std::string invoice(const std::string& id, const std::string& number, long long recognized_at) {
  std::string out = R"({"id":")" + id + R"(","source":"upload","invoiceType":"purchase",)";
  if (!number.empty()) out += R"("invoiceNumber":")" + number + R"(",)";
  return out + R"("amount":"100","tax":"13","total":"113","recognizedAt":)" + std::to_string(recognized_at) + "}";
}

}  // namespace dbtest
