// Reads a 100,000-record InvoiceRow array and writes it back, against nlohmann::json
// parsing the same text into its generic value; then erases every member of a
// 32,000-member object in three orders, against nlohmann::ordered_json (an
// insertion-ordered object too) erasing the same keys. Prints rates and ratios (above 1
// means ours is faster). Last, erase+insert pairs at 2^15 members against the same at
// 30,000 (a ratio near 1: no size is slower than its neighbours).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/json/json.h"
#include "src/db/records.h"

namespace {

constexpr int kRecords = 100'000;
constexpr int kRounds = 5;
constexpr int kMembers = 32'000;

std::vector<db::InvoiceRow> sample_rows() {
  std::vector<db::InvoiceRow> rows(kRecords);
  for (int i = 0; i < kRecords; ++i) {
    db::InvoiceRow& r = rows[static_cast<std::size_t>(i)];
    r.id = "3f2b8c1e-5d4a-4e7b-9c21-" + std::to_string(100000000000 + i);
    r.invoice_number = std::to_string(24112000000000000 + i);
    r.source = i % 3 ? "upload" : "email";
    r.invoice_type = i % 2 ? "purchase" : "sale";
    r.invoice_date = "2024年11月" + std::to_string(1 + i % 28) + "日";
    r.amount = std::to_string(1000 + i % 9000) + ".50";
    r.tax = std::to_string(130 + i % 900) + ".07";
    r.total = std::to_string(1130 + i % 9900) + ".57";
    r.seller_name = "上海某某信息科技有限公司";
    r.seller_tax_id = "91310000MA1K" + std::to_string(100000 + i);
    r.buyer_name = "北京一人有限公司";
    r.buyer_tax_id = "91110108MA01XYZ12Q";
    r.items = R"([{"name":"*信息技术服务*软件开发","quantity":"1","unit_price":"1000.50","amount":"1000.50","tax_rate":"6%"}])";
    if (i % 5 == 0) r.remarks = "备注\n第二行";
    r.recognized_at = 1732000000000 + i;
  }
  return rows;
}

template <class F>
double best_seconds(F&& run) {
  double best = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    auto start = std::chrono::steady_clock::now();
    run();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

// Seconds to build a kMembers object and to erase every member again, keys taken in
// this order, and to erase them from nlohmann::ordered_json (built outside the clock).
struct EraseTimes {
  double build = 0;
  double erase = 0;
  double nlohmann_erase = 0;
};
EraseTimes erase_all(const std::vector<std::string>& keys, const std::vector<std::string>& order) {
  using Clock = std::chrono::steady_clock;
  auto seconds_since = [](Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); };
  EraseTimes times;
  json::Object ours;
  auto start = Clock::now();
  for (const std::string& key : keys) ours.insert_or_assign(key, 1);
  times.build = seconds_since(start);
  start = Clock::now();
  for (const std::string& key : order) ours.erase(key);
  times.erase = seconds_since(start);

  nlohmann::ordered_json theirs = nlohmann::ordered_json::object();
  for (const std::string& key : keys) theirs[key] = 1;
  start = Clock::now();
  for (const std::string& key : order) theirs.erase(key);
  times.nlohmann_erase = seconds_since(start);
  if (!ours.empty() || !theirs.empty()) std::printf("error: members left after erasing\n");
  return times;
}

void bench_erase() {
  std::vector<std::string> keys;
  for (int i = 0; i < kMembers; ++i) keys.push_back("member-" + std::to_string(i * 7919 % 100'003));
  std::vector<std::string> reversed(keys.rbegin(), keys.rend()), shuffled = keys;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  const std::pair<const char*, const std::vector<std::string>*> orders[] = {
      {"last first", &reversed}, {"first first", &keys}, {"random", &shuffled}};
  for (const auto& [name, order] : orders) {
    const EraseTimes t = erase_all(keys, *order);
    std::printf("erase %d members, %-11s %.4f s (building them %.4f s), ordered_json %.3f s, ratio %.0fx\n",
                kMembers, name, t.erase, t.build, t.nlohmann_erase, t.nlohmann_erase / t.erase);
  }
}

// Best seconds per pair of `members` pairs that erase the oldest member of a `members`-member
// object and insert a new one (building the object outside the clock).
double seconds_per_churn(int members) {
  std::vector<std::string> keys;
  for (int i = 0; i < 2 * members; ++i) keys.push_back("m" + std::to_string(i));
  double best = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    json::Object o;
    for (int i = 0; i < members; ++i) o.insert_or_assign(keys[i], i);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < members; ++i) {
      o.erase(keys[i]);
      o.insert_or_assign(keys[members + i], i);
    }
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best / members;
}

// Erase+insert pairs at a power of two against the same at a size between powers: a ratio
// near 1 means no size makes them rebuild the object over and over.
void bench_churn() {
  constexpr int kBetween = 30'000, kPower = 1 << 15;
  const double between = seconds_per_churn(kBetween), power = seconds_per_churn(kPower);
  std::printf("erase+insert pairs: %.1f ns each at %d members, %.1f ns at %d, ratio %.2fx\n", power * 1e9, kPower,
              between * 1e9, kBetween, power / between);
}

}  // namespace

int main() {
  const std::string text = db::write_invoices(sample_rows());
  std::printf("input: %d records, %.1f MB\n", kRecords, text.size() / 1e6);

  std::size_t sink = 0;
  double ours_read = best_seconds([&] {
    auto rows = db::read_invoices(text);
    if (!rows) std::printf("error: %s\n", rows.error().c_str());
    sink += rows ? rows->size() : 0;
  });
  auto rows = db::read_invoices(text);
  double ours_write = best_seconds([&] { sink += db::write_invoices(*rows).size(); });
  double ours_generic = best_seconds([&] { sink += json::parse(text) ? 1 : 0; });
  double nlohmann_read = best_seconds([&] { sink += nlohmann::json::parse(text).size(); });

  auto per_second = [](double seconds) { return kRecords / seconds; };
  std::printf("read_invoices:          %10.0f records/s\n", per_second(ours_read));
  std::printf("write_invoices:         %10.0f records/s\n", per_second(ours_write));
  std::printf("json::parse (generic):  %10.0f records/s\n", per_second(ours_generic));
  std::printf("nlohmann::json::parse:  %10.0f records/s\n", per_second(nlohmann_read));
  std::printf("ratio read_invoices / nlohmann parse:  %.2fx\n", nlohmann_read / ours_read);
  std::printf("ratio json::parse / nlohmann parse:    %.2fx\n", nlohmann_read / ours_generic);
  std::printf("round trip identical: %s\n", db::write_invoices(*rows) == text ? "yes" : "NO");
  bench_erase();
  bench_churn();
  return sink == 0 ? 1 : 0;
}
