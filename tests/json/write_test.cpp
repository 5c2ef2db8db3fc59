// The writer, the number texts and the descriptions in type errors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shell/json/json.h"

namespace {

using json::Value;

// number_text writes the shortest digits that read back to the same double and adds ".0" to whole
// values. Plain notation runs from 0.00001 up to 1e15. Below and above that it uses an exponent,
// with an explicit '+' for large ones. -0.0 keeps its sign, and infinity and NaN become "null".
TEST(NumberText, ShortestDigitsPlainOrWithExponent) {
  struct Case { double d; const char* text; };
  const Case cases[] = {
      {1234.50, "1234.5"},
      {12.30, "12.3"},
      {100.0, "100.0"},
      {1e2, "100.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-0.5, "-0.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {0.00001, "0.00001"},
      {0.000012, "0.000012"},
      {0.000001, "1e-6"},
      {1.25e-7, "1.25e-7"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {-1.5e16, "-1.5e+16"},
      {18446744073709551616.0, "1.8446744073709552e+19"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(json::number_text(c.d), c.text) << c.text;
}

// Unlike number_text, the description writes floats in plain notation, so -1e20 and 1e-7 show all
// their digits. Integers and floats are wrapped in backticks, strings in quotes.
TEST(Describe, NamesTheValueMet) {
  struct Case { Value v; const char* text; };
  const Case cases[] = {
      {Value(), "null"},
      {Value(true), "boolean `true`"},
      {Value(false), "boolean `false`"},
      {Value(5), "integer `5`"},
      {Value(-1), "integer `-1`"},
      {Value(UINT64_MAX), "integer `18446744073709551615`"},
      {Value(1.5), "floating point `1.5`"},
      {Value(1e2), "floating point `100.0`"},
      {Value(-1e20), "floating point `-100000000000000000000.0`"},
      {Value(1e-7), "floating point `0.0000001`"},
      {Value("abc"), "string \"abc\""},
      {Value(json::Array{Value(1)}), "sequence"},
      {Value(json::Object{}), "map"},
  };
  for (const Case& c : cases) EXPECT_EQ(json::describe(c.v), c.text) << c.text;
  // The error texts join a fixed prefix, describe's text and the expected type name.
  EXPECT_EQ(json::invalid_type(Value("x"), "u16"), "invalid type: string \"x\", expected u16");
  EXPECT_EQ(json::invalid_value(Value(70000), "u16"), "invalid value: integer `70000`, expected u16");
}

TEST(Write, EscapesQuoteBackslashAndControlCharactersOnly) {
  struct Case { std::string in; const char* out; };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c/d", R"("a\"b\\c/d")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"\xE4\xB8\xAD\xF0\x9F\x98\x80", "\"\xE4\xB8\xAD\xF0\x9F\x98\x80\""},
  };
  for (const Case& c : cases) {
    std::string out;
    json::write_string(out, c.in);
    EXPECT_EQ(out, c.out);
    auto back = json::parse(out);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->as_string(), c.in);
  }
}

// Long texts are scanned in blocks: an escaped byte is found at any place in a block,
// and the bytes next to the escaped ones (and all bytes from 0x80 up) pass as they are.
TEST(Write, EscapesAnywhereInALongText) {
  struct Case { char c; const char* escaped; };
  const Case cases[] = {
      {'\0', "\\u0000"}, {'\x1f', "\\u001f"}, {'\n', "\\n"}, {'"', "\\\""}, {'\\', "\\\\"},
      {' ', " "},         {'!', "!"},           {'#', "#"},     {'[', "["},       {']', "]"},
      {'\x7f', "\x7f"},   {'\x80', "\x80"},     {'\xff', "\xff"},
  };
  const std::string plain = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKL";  // three blocks
  for (const Case& c : cases) {
    // True when the expected output differs from the byte itself.
    const bool escaped = std::string(c.escaped) != std::string(1, c.c);
    for (std::size_t at = 0; at < plain.size(); ++at) {
      std::string text = plain;
      text[at] = c.c;
      // The trailing tab is always escaped. When the tested byte passes raw, the first byte to
      // escape is this tab at index 48, which is why plain_prefix then expects plain.size().
      text += "\tend";
      std::string out;
      json::write_string(out, text);
      EXPECT_EQ(out, "\"" + plain.substr(0, at) + c.escaped + plain.substr(at + 1) + "\\tend\"") << at;
      EXPECT_EQ(json::plain_prefix(text), escaped ? at : plain.size()) << at;
    }
  }
}

TEST(Write, CompactWithMembersInTheirOrder) {
  // write keeps member order. "-0" was read as integer 0, "2.50" is written as 2.5 and "1e2" as
  // 100.0.
  auto v = json::parse(R"( { "b" : [ 1 , 2.50 , true , null , -0 ] , "a" : { "y" : "\u00e9" , "x" : 1e2 } } )");
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ(json::write(*v), "{\"b\":[1,2.5,true,null,0],\"a\":{\"y\":\"\xC3\xA9\",\"x\":100.0}}");
  // The sorted form, at every level: what a money field keeps of an object.
  EXPECT_EQ(json::write_sorted(*v), "{\"a\":{\"x\":100.0,\"y\":\"\xC3\xA9\"},\"b\":[1,2.5,true,null,0]}");
  EXPECT_EQ(json::write(Value(UINT64_MAX)), "18446744073709551615");
  EXPECT_EQ(json::write(Value(json::Array{})), "[]");
}

}  // namespace
