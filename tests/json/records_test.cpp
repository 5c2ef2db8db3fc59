// The three records read from and written as JSON text.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "src/db/records.h"

namespace {

using db::InvoiceFileRow;
using db::InvoiceRow;
using db::ProcessedKey;

// An InvoiceRow object as the front end sends it; each override replaces a member's raw
// JSON value, and an empty override leaves the key out.
std::string invoice_json(const std::map<std::string, std::string>& overrides = {}) {
  // Default members in field order. "items" is a JSON string whose content is JSON text, and
  // "remarks" is null.
  const std::vector<std::pair<std::string, std::string>> members = {
      {"id", R"("i1")"}, {"invoiceNumber", R"("No1")"}, {"source", R"("upload")"},
      {"invoiceType", R"("purchase")"}, {"invoiceDate", R"("2024-01-02")"}, {"amount", R"("100.00")"},
      {"tax", R"("13.00")"}, {"total", R"("113.00")"}, {"sellerName", R"("S")"},
      {"sellerTaxId", R"("ST")"}, {"buyerName", R"("B")"}, {"buyerTaxId", R"("BT")"},
      {"items", R"("[]")"}, {"remarks", "null"}, {"recognizedAt", "1700000000000"}};
  std::string out = "{";
  // Leaves out a member whose raw text is empty. A comma is added only once something follows the
  // opening brace (size above 1).
  auto add = [&](const std::string& key, const std::string& raw) {
    if (raw.empty()) return;
    if (out.size() > 1) out += ',';
    out += "\"" + key + "\":" + raw;
  };
  // An override of a known member keeps that member's place in the object.
  for (const auto& [key, raw] : members) add(key, overrides.contains(key) ? overrides.at(key) : raw);
  // Override keys that are not default members are appended afterwards, in std::map key order.
  for (const auto& [key, raw] : overrides) {
    bool known = false;
    for (const auto& m : members) known = known || m.first == key;
    if (!known) add(key, raw);
  }
  return out + "}";
}

// Cuts the error at " at line " so tests can compare the message without its place. When the
// marker is absent, find gives npos and the whole text is kept.
std::string without_place(const std::string& error) { return error.substr(0, error.find(" at line ")); }

// The aggregate lists the expected values positionally in field order. The null remarks read as
// nullopt.
TEST(InvoiceRowJson, ReadsEveryField) {
  auto row = db::read_invoice(invoice_json());
  ASSERT_TRUE(row) << row.error();
  InvoiceRow expected{"i1", "No1", "upload", "purchase", "2024-01-02", "100.00", "13.00", "113.00",
                      "S", "ST", "B", "BT", "[]", std::nullopt, 1700000000000};
  EXPECT_EQ(*row, expected);
}

// A string is kept verbatim. A number is rewritten as number text, so "12.30" sent as a number
// becomes "12.3" and 1e2 becomes "100.0". Integers keep their digits up to UINT64_MAX and become
// doubles beyond it. Any other value is kept as compact JSON text. An object is sorted by key,
// after a repeated "b" took its last value 3.
TEST(InvoiceRowJson, MoneyFieldsReadStringOrNumber) {
  struct Case { const char* raw; std::optional<std::string> amount; };
  const Case cases[] = {
      {"null", std::nullopt},
      {R"("12.30")", "12.30"},
      {"12.30", "12.3"},
      {"1234", "1234"},
      {"-5", "-5"},
      {"1e2", "100.0"},
      {"0.000001", "1e-6"},
      {"1.5e16", "1.5e+16"},
      {"18446744073709551615", "18446744073709551615"},
      {"18446744073709551616", "1.8446744073709552e+19"},
      {"true", "true"},
      {"[1, 2.50, \"a\"]", R"([1,2.5,"a"])"},
      {R"({"b":1,"a":2,"b":3})", R"({"a":2,"b":3})"},
  };
  for (const Case& c : cases) {
    auto row = db::read_invoice(invoice_json({{"amount", c.raw}}));
    ASSERT_TRUE(row) << c.raw << ": " << row.error();
    EXPECT_EQ(row->amount, c.amount) << c.raw;
  }
}

// Here the money fields, recognizedAt and invoiceNumber are present as null, and the other
// optional fields are left out. Both forms read as absent. FieldErrors shows that amount may not
// be left out entirely, so which keys may be omitted differs by field. The unknown "fileName" is
// ignored.
TEST(InvoiceRowJson, OptionalFieldsMissingOrNullAreAbsent) {
  auto row = db::read_invoice(R"({"id":"a","source":"email","amount":null,"tax":null,"total":null,)"
                              R"("recognizedAt":null,"invoiceNumber":null,"fileName":"x.pdf"})");
  ASSERT_TRUE(row) << row.error();
  InvoiceRow expected;
  expected.id = "a";
  expected.source = "email";
  EXPECT_EQ(*row, expected);
}

TEST(InvoiceRowJson, ExtraKeysAreIgnoredWhateverTheyHold) {
  // 126 brackets inside the record object make 127 levels, exactly at the limit. FieldErrors shows
  // that 127 brackets fail. "Amount" differs from "amount" only in case and is ignored as an
  // unknown key.
  std::string deep = std::string(126, '[') + std::string(126, ']');  // 127 levels with the record
  // Skipped by syntax alone: numbers of any size and any \uXXXX escape (JavaScript's
  // JSON.stringify writes a lone surrogate so) pass.
  auto row = db::read_invoice(invoice_json({{"fileName", R"("a\ud800.pdf")"}, {"zz", R"({"x":[1,{"y":null}]})"},
                                            {"deep", deep}, {"Amount", "7"}, {"huge", "1e400"},
                                            {"bigger", "-123456789012345678901234567890e99999"},
                                            {"lone", R"(["\udc00", "\ud83d\u0041"])"}}));
  ASSERT_TRUE(row) << row.error();
  // The ignored members leave the row equal to the one read from the defaults.
  EXPECT_EQ(*row, *db::read_invoice(invoice_json()));

  // What is not JSON still fails inside an ignored member.
  struct Case { std::string value; const char* error; };
  // "fileName" is appended last, so '}' follows each value. That is why "1." and "-" fail as
  // invalid numbers here rather than with the EOF error a bare parse gives.
  const Case broken[] = {
      {"01", "invalid number"},          {"1.", "invalid number"},
      {"-", "invalid number"},           {R"("\u12G4")", "invalid escape"},
      {R"("\x")", "invalid escape"},     {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string"},
      {"\"\xff\"", "invalid UTF-8"},     {"[1,]", "expected value"},
  };
  for (const Case& c : broken) {
    auto bad = db::read_invoice(invoice_json({{"fileName", c.value}}));
    ASSERT_FALSE(bad) << c.value;
    EXPECT_EQ(without_place(bad.error()), c.error) << c.value;
  }
}

// With both id and total missing, id is reported. A capitalized "Amount" cannot stand in for a
// missing amount. recognizedAt must be an integer within i64: a float and a string are type
// errors, and 2^63 is a value error. "items" must be a string holding JSON, not an array. "nan"
// fails in syntax as an ident because its n is read as the start of null.
TEST(InvoiceRowJson, FieldErrors) {
  struct Case { std::map<std::string, std::string> overrides; const char* error; };
  const Case cases[] = {
      {{{"amount", ""}}, "missing field `amount`"},
      {{{"total", ""}, {"id", ""}}, "missing field `id`"},
      {{{"amount", ""}, {"Amount", "1"}}, "missing field `amount`"},
      {{{"recognizedAt", "1.5"}}, "invalid type: floating point `1.5`, expected i64"},
      {{{"recognizedAt", R"("1")"}}, "invalid type: string \"1\", expected i64"},
      {{{"recognizedAt", "9223372036854775808"}}, "invalid value: integer `9223372036854775808`, expected i64"},
      {{{"items", "[]"}}, "invalid type: sequence, expected a string"},
      {{{"source", "{}"}}, "invalid type: map, expected a string"},
      {{{"id", "null"}}, "invalid type: null, expected a string"},
      {{{"invoiceNumber", "5"}}, "invalid type: integer `5`, expected a string"},
      {{{"remarks", "false"}}, "invalid type: boolean `false`, expected a string"},
      {{{"tax", "nan"}}, "expected ident"},
      {{{"deep", std::string(127, '[') + std::string(127, ']')}}, "recursion limit exceeded"},
  };
  for (const Case& c : cases) {
    auto row = db::read_invoice(invoice_json(c.overrides));
    ASSERT_FALSE(row) << c.error;
    EXPECT_EQ(without_place(row.error()), c.error);
  }
}

// The array form reads values by position in field order. The number 12.30 becomes "12.3" as in
// the object form.
TEST(InvoiceRowJson, ArrayFormTakesExactlyFifteenValues) {
  const std::string values = R"("i1",null,"upload",null,null,12.30,null,"1",null,null,null,null,null,null,5)";
  auto row = db::read_invoice("[" + values + "]");
  ASSERT_TRUE(row) << row.error();
  InvoiceRow expected;
  expected.id = "i1";
  expected.source = "upload";
  expected.amount = "12.3";
  expected.total = "1";
  expected.recognized_at = 5;
  EXPECT_EQ(*row, expected);

  auto fewer = db::read_invoice(R"(["i1",null,"upload"])");
  // Column 20 is the closing ']' of the three-element array, so the length is checked when the
  // array closes.
  EXPECT_EQ(fewer.error(), "invalid length 3, expected struct InvoiceRow with 15 elements at line 1 column 20");
  // The two extra values of other kinds are still counted, giving 17.
  auto more = db::read_invoice("[" + values + ",[1],{}]");
  ASSERT_FALSE(more);
  EXPECT_EQ(without_place(more.error()), "invalid length 17, expected struct InvoiceRow with 15 elements");
}

TEST(InvoiceRowJson, ListFailsAsAWholeOnOneBadElement) {
  // One element with an integer id fails the whole list with that element's error. No partial list
  // is returned.
  auto rows = db::read_invoices("[" + invoice_json() + "," + invoice_json({{"id", "1"}}) + "]");
  ASSERT_FALSE(rows);
  EXPECT_EQ(without_place(rows.error()), "invalid type: integer `1`, expected a string");

  auto two = db::read_invoices("[" + invoice_json() + ",\n" + invoice_json({{"id", R"("i2")"}}) + "]");
  ASSERT_TRUE(two) << two.error();
  ASSERT_EQ(two->size(), 2u);
  EXPECT_EQ((*two)[1].id, "i2");
  EXPECT_EQ(db::read_invoices(" [ ] ")->size(), 0u);
  // The string is read whole (column 3) before being refused as not a sequence.
  EXPECT_EQ(db::read_invoices(R"("x")").error(), "invalid type: string \"x\", expected a sequence at line 1 column 3");
  EXPECT_EQ(db::read_invoice("5").error(), "invalid type: integer `5`, expected struct InvoiceRow at line 1 column 1");
}

// Every key is written in field order. Absent optionals become null, while an empty id and source
// are written as "". Quote and newline are escaped and UTF-8 bytes are written raw. Reading the
// text back must give the same rows.
TEST(InvoiceRowJson, WritesEveryKeyInFieldOrder) {
  InvoiceRow row;
  row.id = "i\"1";
  row.source = "upload";
  row.amount = "1\n2";
  row.items = "[{\"name\":\"\xE7\xAC\x94\"}]";
  row.recognized_at = -3;
  const std::string text = db::write_invoices({row, InvoiceRow{}});
  EXPECT_EQ(text,
            R"([{"id":"i\"1","invoiceNumber":null,"source":"upload","invoiceType":null,"invoiceDate":null,)"
            R"("amount":"1\n2","tax":null,"total":null,"sellerName":null,"sellerTaxId":null,"buyerName":null,)"
            R"("buyerTaxId":null,"items":"[{\"name\":\")" "\xE7\xAC\x94" R"(\"}]","remarks":null,"recognizedAt":-3},)"
            R"({"id":"","invoiceNumber":null,"source":"","invoiceType":null,"invoiceDate":null,"amount":null,)"
            R"("tax":null,"total":null,"sellerName":null,"sellerTaxId":null,"buyerName":null,"buyerTaxId":null,)"
            R"("items":null,"remarks":null,"recognizedAt":null}])");
  auto back = db::read_invoices(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, (std::vector<InvoiceRow>{row, InvoiceRow{}}));
  EXPECT_EQ(db::write_invoices({}), "[]");
}

// fileSize is signed, so -1 is accepted. Writing the read row back gives the input text exactly,
// so the writer uses this key order and compact form.
TEST(InvoiceFileRowJson, ReadsAndWritesBack) {
  const std::string text =
      R"({"id":"f1","filePath":"/tmp/a.pdf","fileName":"a.pdf","fileSize":-1,"status":"pending",)"
      R"("errorMessage":null,"createdAt":1700000000000,"updatedAt":1700000000001})";
  auto file = db::read_invoice_file(text);
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(*file, (InvoiceFileRow{"f1", "/tmp/a.pdf", "a.pdf", -1, "pending", std::nullopt, 1700000000000, 1700000000001}));
  EXPECT_EQ(db::write_invoice_files({*file}), "[" + text + "]");

  // errorMessage is also left out here, yet only fileSize is reported, so errorMessage may be
  // omitted.
  auto missing = db::read_invoice_file(R"({"id":"f1","filePath":"p","fileName":"n","status":"s","createdAt":1,"updatedAt":2})");
  EXPECT_EQ(without_place(missing.error()), "missing field `fileSize`");
  auto array = db::read_invoice_file(R"(["f1","p","n",3,"s","boom",1,2])");
  ASSERT_TRUE(array) << array.error();
  EXPECT_EQ(array->error_message, "boom");
  // Column 6 is the closing ']', where the element count is checked.
  EXPECT_EQ(db::read_invoice_file(R"(["f1"])").error(),
            "invalid length 1, expected struct InvoiceFileRow with 8 elements at line 1 column 6");
}

// Exact places, on one line and on several.
TEST(ProcessedKeyJson, ReadsObjectAndArrayFormsWithinRange) {
  // Object and array forms may be mixed in one list. uid reaches u32 max and att_index reaches u64
  // max.
  auto keys = db::read_processed_keys(R"([{"uid":12,"att_index":0},[4294967295,18446744073709551615]])");
  ASSERT_TRUE(keys) << keys.error();
  EXPECT_EQ(*keys, (std::vector<ProcessedKey>{{12, 0}, {4294967295u, UINT64_MAX}}));

  struct Case { std::string text; std::string error; };
  // A scalar is read before being refused: "-1" ends at column 10, and "1.0" and "\"1\"" end at
  // 11. A sequence or map is refused before its opener is read, so "[1]" gives column 8 and a
  // top-level map gives column 0. A duplicate key fails at the end of the repeated key (column
  // 15). A missing field fails at the closing brace (column 16).
  const Case cases[] = {
      {R"([{"uid":-1,"att_index":0}])", "invalid value: integer `-1`, expected u32 at line 1 column 10"},
      {R"([{"uid":4294967296,"att_index":0}])", "invalid value: integer `4294967296`, expected u32 at line 1 column 18"},
      {R"([{"uid":1,"att_index":-1}])", "invalid value: integer `-1`, expected u64 at line 1 column 24"},
      {R"([{"uid":1.0,"att_index":0}])", "invalid type: floating point `1.0`, expected u32 at line 1 column 11"},
      {R"([{"uid":"1","att_index":0}])", "invalid type: string \"1\", expected u32 at line 1 column 11"},
      {R"([{"uid":[1],"att_index":0}])", "invalid type: sequence, expected u32 at line 1 column 8"},
      {R"([{"uid":1,"uid":2,"att_index":0}])", "duplicate field `uid` at line 1 column 15"},
      {R"([{"att_index":0}])", "missing field `uid` at line 1 column 16"},
      {R"([[1]])", "invalid length 1, expected struct ProcessedKey with 2 elements at line 1 column 4"},
      {R"([[1,2,3]])", "invalid length 3, expected struct ProcessedKey with 2 elements at line 1 column 8"},
      {R"([[]])", "invalid length 0, expected struct ProcessedKey with 2 elements at line 1 column 3"},
      {R"([5])", "invalid type: integer `5`, expected struct ProcessedKey at line 1 column 2"},
      {R"({"uid":1})", "invalid type: map, expected a sequence at line 1 column 0"},
      {R"([{"uid":1,"att_index":0}] x)", "trailing characters at line 1 column 27"},
      {R"([{"uid":1,"att_index":0})", "EOF while parsing a list at line 1 column 24"},
      {"[\n  {\"uid\": 1,\n   \"att_index\": \"0\"}\n]", "invalid type: string \"0\", expected u64 at line 3 column 19"},
      {"[\n  {\"uid\": 1}\n]", "missing field `att_index` at line 2 column 12"},
  };
  for (const Case& c : cases) EXPECT_EQ(db::read_processed_keys(c.text).error(), c.error) << c.text;
}

TEST(ProcessedKeyJson, WritesPairs) {
  EXPECT_EQ(db::write_processed_pairs({}), "[]");
  // Each key is written as a two-element array, the form read_processed_keys accepts. The full u64
  // range is written as integer digits.
  EXPECT_EQ(db::write_processed_pairs({{12, 0}, {4294967295u, UINT64_MAX}}), "[[12,0],[4294967295,18446744073709551615]]");
  EXPECT_EQ(db::write_strings({}), "[]");
  EXPECT_EQ(db::write_strings({"No1", "a\"b"}), R"(["No1","a\"b"])");
}

}  // namespace
