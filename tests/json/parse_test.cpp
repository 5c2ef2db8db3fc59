// The generic reader: values, strings, numbers, and where each error stops.
#include <gtest/gtest.h>

#include <string>

#include "shell/json/json.h"

namespace {

using json::Value;

// Returns the parser's error text. If parsing succeeds instead, it returns the written value
// wrapped in "(no error: ...)", so a failed EXPECT_EQ shows what was read rather than an empty
// string.
std::string error_of(std::string_view text) {
  auto v = json::parse(text);
  return v ? "(no error: " + json::write(*v) + ")" : v.error();
}

// The leading space and the trailing CR, LF and tab show that whitespace around the top value is
// skipped. One object holds every kind of value, including an empty array and an empty object.
TEST(Parse, ReadsEveryKindOfValue) {
  auto v = json::parse(" {\"s\":\"x\",\"n\":null,\"t\":true,\"f\":false,\"i\":-7,\"d\":2.5,\"a\":[1,[]],\"o\":{}}\r\n\t");
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ(*v->find("s"), Value("x"));
  EXPECT_TRUE(v->find("n")->is_null());
  EXPECT_EQ(*v->find("t"), Value(true));
  EXPECT_EQ(*v->find("f"), Value(false));
  EXPECT_EQ(*v->find("i"), Value(-7));
  EXPECT_EQ(*v->find("d"), Value(2.5));
  EXPECT_EQ(*v->find("a"), Value(json::Array{Value(1), Value(json::Array{})}));
  EXPECT_EQ(*v->find("o"), Value(json::Object{}));
}

// The written text shows that a repeated key takes its last value but keeps the place of its first
// appearance: "a" still comes before "b", now holding 3.
TEST(Parse, RepeatedKeyKeepsItsLastValue) {
  auto v = json::parse(R"({"a":1,"b":2,"a":3})");
  ASSERT_TRUE(v);
  EXPECT_EQ(json::write(*v), R"({"a":3,"b":2})");
}

// The kind is compared on its own because numerically equal values of different kinds must not
// pass. Integers up to INT64_MAX stay signed, 9223372036854775808 up to UINT64_MAX become
// unsigned, and anything wider becomes a double. "-0" reads as integer 0. A fraction or exponent
// always gives a double, even for whole values such as "1E2". "1e-400" underflows to 0.0 instead
// of failing.
TEST(Parse, NumbersKeepIntegersWhereTheyFit) {
  struct Case { const char* text; Value expected; };
  const Case cases[] = {
      {"0", Value(0)},
      {"-0", Value(0)},
      {"9223372036854775807", Value(INT64_MAX)},
      {"-9223372036854775808", Value(INT64_MIN)},
      {"9223372036854775808", Value(std::uint64_t{9223372036854775808u})},
      {"18446744073709551615", Value(UINT64_MAX)},
      {"18446744073709551616", Value(18446744073709551616.0)},
      {"-9223372036854775809", Value(-9223372036854775809.0)},
      {"1.5", Value(1.5)},
      {"1E2", Value(100.0)},
      {"1e+2", Value(100.0)},
      {"-2.5e-3", Value(-0.0025)},
      {"1e-400", Value(0.0)},
      {"5e-324", Value(5e-324)},
  };
  for (const Case& c : cases) {
    auto v = json::parse(c.text);
    ASSERT_TRUE(v) << c.text << ": " << v.error();
    EXPECT_EQ(v->kind(), c.expected.kind()) << c.text;
    EXPECT_EQ(*v, c.expected) << c.text;
  }
}

TEST(Parse, DecodesEscapesAndSurrogatePairs) {
  struct Case { const char* text; std::string expected; };
  const Case cases[] = {
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u0041\u00e9\u4E2D")", "A\xC3\xA9\xE4\xB8\xAD"},
      {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
      {R"("a\u0000b")", std::string("a\0b", 3)},
      {"\"\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80\"", "\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80"},
      {"\"\x7F\"", "\x7F"},
  };
  for (const Case& c : cases) {
    auto v = json::parse(c.text);
    ASSERT_TRUE(v) << c.text << ": " << v.error();
    EXPECT_EQ(*v, Value(c.expected)) << c.text;
  }
}

// Each error stops at a fixed place: a bad byte counts as read, EOF stops after the
// last byte, a number out of range stops right after the number.
TEST(Parse, ErrorTextsAndWhereReadingStopped) {
  struct Case { std::string text; std::string error; };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{\"a\":1,", "EOF while parsing an object at line 1 column 7"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"@", "expected value at line 1 column 1"},
      {"[1,]", "expected value at line 1 column 4"},
      {"{\"a\":1,}", "key must be a string at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"1 x", "trailing characters at line 1 column 3"},
      {"{}}", "trailing characters at line 1 column 3"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"01", "invalid number at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"[1e400]", "number out of range at line 1 column 6"},
      {"-1.5e999", "number out of range at line 1 column 8"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
      {"\"\\uDC00\"", "invalid unicode code point at line 1 column 7"},
      {"\"\\uD800\"", "lone leading surrogate in hex escape at line 1 column 8"},
      {"\"\\uD800\\n\"", "lone leading surrogate in hex escape at line 1 column 9"},
      {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      // Several lines: the column restarts after each line feed.
      {"{\n  \"a\": 1,\n  \"b\" 2\n}", "expected `:` at line 3 column 7"},
      {"[\n1,\n2\n", "EOF while parsing a list at line 4 column 0"},
      {"[1]\n\n  x", "trailing characters at line 3 column 3"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"[\r\n 1e999\r\n]", "number out of range at line 2 column 6"},
  };
  // Each case goes through error_of, so an input that parses by mistake shows its written value in
  // the failure.
  for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

// The column points at the byte that makes the sequence invalid. FF, a lone 80 and the lead byte
// C0 are refused at once (column 2). C3 28, E0 80, ED A0 and F4 90 are refused at their second
// byte (column 3). A cut-short E4 B8 fails at the closing quote (column 4), or, when input ends,
// with an EOF error at column 3.
TEST(Parse, RefusesInvalidUtf8InStrings) {
  struct Case { std::string text; std::string error; };
  const Case cases[] = {
      {"\"\xFF\"", "invalid UTF-8 at line 1 column 2"},
      {"\"\x80\"", "invalid UTF-8 at line 1 column 2"},
      {"\"\xC3\x28\"", "invalid UTF-8 at line 1 column 3"},
      {"\"\xC0\xAF\"", "invalid UTF-8 at line 1 column 2"},          // overlong
      {"\"\xE0\x80\xAF\"", "invalid UTF-8 at line 1 column 3"},      // overlong
      {"\"\xED\xA0\x80\"", "invalid UTF-8 at line 1 column 3"},      // a surrogate
      {"\"\xF4\x90\x80\x80\"", "invalid UTF-8 at line 1 column 3"},  // above U+10FFFF
      {"\"\xE4\xB8\"", "invalid UTF-8 at line 1 column 4"},          // cut short
      {"\"\xE4\xB8", "EOF while parsing a string at line 1 column 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

TEST(Parse, RecursionLimitCountsTheOutermostLevel) {
  for (const char* pair : {"[]", "{}"}) {
    // Builds `levels` nested containers. For objects, each level opens with {"k": so that it holds
    // the next one.
    auto nest = [&](int levels) {
      std::string open, close;
      for (int i = 0; i < levels; ++i) {
        open += pair[0] == '[' ? "[" : "{\"k\":";
        close += pair[1];
      }
      // Swaps the last five-byte {"k": opener for a bare "{", so the innermost object is empty and
      // the text stays valid.
      if (pair[0] == '{') open.replace(open.size() - 5, 5, "{");  // the innermost is empty
      return open + close;
    };
    // 127 levels pass and 128 fail, so the outermost container counts as the first level. Only the
    // first 24 characters, the message without its place, are compared.
    EXPECT_TRUE(json::parse(nest(127))) << pair;
    EXPECT_EQ(error_of(nest(128)).substr(0, 24), "recursion limit exceeded") << pair;
  }
  // Unclosed input fails at column 128, on reading the 128th opener, not at EOF. 100000 openers
  // give the same column, so reading stops at the limit.
  EXPECT_EQ(error_of(std::string(128, '[')), "recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(error_of(std::string(100000, '[')), "recursion limit exceeded at line 1 column 128");
}

// A ten-million-byte string with a three-byte UTF-8 sequence in its middle must come back
// identical, so validation and copying cover the whole length.
TEST(Parse, LongStringsAreReadWhole) {
  std::string big(10'000'000, 'a');
  big[5'000'000] = '\xE4';
  big[5'000'001] = '\xB8';
  big[5'000'002] = '\xAD';
  auto v = json::parse("{\"data\":\"" + big + "\"}");
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ(v->find("data")->as_string(), big);
}

}  // namespace
