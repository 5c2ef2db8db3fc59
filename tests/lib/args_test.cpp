/*
 * Tests lib::decode_args, which takes one parsed JSON value and decodes six named arguments for
 * the command "probe_command": a required text, u16, u32 and u64, an optional text and an optional
 * list of texts. The failure cases check the whole error text: the "invalid args " prefix, the
 * key, the command, and either a missing-key message or a type or range description. Because keys
 * are checked in descriptor order, the first failing key decides the error. The success cases
 * unpack the decoded tuple, whose positions follow the descriptor order.
 */
#include <gtest/gtest.h>

#include "shell/json/json.h"
#include "src/lib/args.h"

namespace {

using lib::OptionalText;
using lib::OptionalTexts;
using lib::Text;
using lib::U16;
using lib::U32;
using lib::U64;

// A parse failure is recorded, but decoding still runs on a null Value. The tuple positions follow
// the descriptor order host, port, days, index, note, words.
auto decode(const std::string& args_json) {
  auto args = json::parse(args_json);
  EXPECT_TRUE(args.ok()) << args_json;
  return lib::decode_args("probe_command", args.ok() ? *args : json::Value(), Text{"host"}, U16{"port"},
                          U32{"days"}, U64{"index"}, OptionalText{"note"}, OptionalTexts{"words"});
}

// The four required keys with valid values, index at u64 max. Cases append the optional keys after
// it.
const std::string kValid = R"("host":"h","port":993,"days":30,"index":18446744073709551615)";

struct Case {
  std::string args;
  std::string error;  // after "invalid args "
};

// Non-object args (null, an array) read as missing the first key. Keys are checked in order, so
// host's error wins over port's, and a missing port is reported before the bad days value. Range
// errors such as 65536 or -1 say "invalid value", while a float or a string says "invalid type". A
// bad list element reports the element's type.
TEST(DecodeArgs, AnswersTheFirstBadArgumentsText) {
  const std::vector<Case> cases = {
      {"{}", "`host` for command `probe_command`: command probe_command missing required key host"},
      {"null", "`host` for command `probe_command`: command probe_command missing required key host"},
      {"[1,2]", "`host` for command `probe_command`: command probe_command missing required key host"},
      {R"({"host":5})", "`host` for command `probe_command`: invalid type: integer `5`, expected a string"},
      {R"({"host":null})", "`host` for command `probe_command`: invalid type: null, expected a string"},
      {R"({"host":["h"]})", "`host` for command `probe_command`: invalid type: sequence, expected a string"},
      // The first failing key wins, whatever follows.
      {R"({"host":true,"port":70000})",
       "`host` for command `probe_command`: invalid type: boolean `true`, expected a string"},
      {R"({"host":"h","days":-1})", "`port` for command `probe_command`: command probe_command missing required key port"},
      {R"({"host":"h","port":70000})", "`port` for command `probe_command`: invalid value: integer `70000`, expected u16"},
      {R"({"host":"h","port":65536})", "`port` for command `probe_command`: invalid value: integer `65536`, expected u16"},
      {R"({"host":"h","port":-1})", "`port` for command `probe_command`: invalid value: integer `-1`, expected u16"},
      {R"({"host":"h","port":1.5})", "`port` for command `probe_command`: invalid type: floating point `1.5`, expected u16"},
      {R"({"host":"h","port":"993"})", "`port` for command `probe_command`: invalid type: string \"993\", expected u16"},
      {R"({"host":"h","port":1,"days":4294967296})",
       "`days` for command `probe_command`: invalid value: integer `4294967296`, expected u32"},
      {R"({"host":"h","port":1,"days":-1})", "`days` for command `probe_command`: invalid value: integer `-1`, expected u32"},
      {R"({"host":"h","port":1,"days":1,"index":-1})",
       "`index` for command `probe_command`: invalid value: integer `-1`, expected u64"},
      {R"({"host":"h","port":1,"days":1,"index":{}})", "`index` for command `probe_command`: invalid type: map, expected u64"},
      {"{" + kValid + R"(,"note":5})", "`note` for command `probe_command`: invalid type: integer `5`, expected a string"},
      {"{" + kValid + R"(,"words":"pdf"})",
       "`words` for command `probe_command`: invalid type: string \"pdf\", expected a sequence"},
      {"{" + kValid + R"(,"words":["pdf",1]})",
       "`words` for command `probe_command`: invalid type: integer `1`, expected a string"},
      {"{" + kValid + R"(,"words":[null]})", "`words` for command `probe_command`: invalid type: null, expected a string"},
  };
  for (const Case& c : cases) {
    auto decoded = decode(c.args);
    ASSERT_FALSE(decoded.ok()) << c.args;
    EXPECT_EQ(decoded.error(), "invalid args " + c.error) << c.args;
  }
}

TEST(DecodeArgs, DecodesValuesAndTreatsMissingOrNullOptionalsAsAbsent) {
  // The unknown key "unused" is ignored.
  auto bare = decode("{" + kValid + R"(,"unused":{"x":1}})");
  ASSERT_TRUE(bare.ok()) << bare.error();
  auto [host, port, days, index, note, words] = *bare;
  EXPECT_EQ(host, "h");
  EXPECT_EQ(port, 993);
  EXPECT_EQ(days, 30u);
  EXPECT_EQ(index, UINT64_MAX);
  EXPECT_FALSE(note.has_value());
  EXPECT_FALSE(words.has_value());

  auto nulls = decode("{" + kValid + R"(,"note":null,"words":null})");
  ASSERT_TRUE(nulls.ok()) << nulls.error();
  EXPECT_FALSE(std::get<4>(*nulls).has_value());
  EXPECT_FALSE(std::get<5>(*nulls).has_value());

  // Empty strings count as present values, and each width accepts its maximum: 65535, 4294967295
  // and index 0.
  auto given = decode(R"({"host":"","port":65535,"days":4294967295,"index":0,"note":"","words":["a",""]})");
  ASSERT_TRUE(given.ok()) << given.error();
  EXPECT_EQ(std::get<1>(*given), 65535);
  EXPECT_EQ(std::get<2>(*given), 4294967295u);
  EXPECT_EQ(std::get<4>(*given), std::optional<std::string>(""));
  EXPECT_EQ(std::get<5>(*given), (std::optional<std::vector<std::string>>({"a", ""})));
}

}  // namespace
