/*
 * Turns values of a call's JSON argument object into typed C++ values, one decode overload per
 * argument kind, which decode_args calls in order. Each overload looks its key up, checks the JSON
 * kind and range through string_of or unsigned_of, and wraps any cause with invalid so the message
 * names both key and command. Required kinds report a missing key through missing; the optional
 * kinds take a missing key and a null value alike as absent.
 */
#include "src/lib/args.h"

#include <limits>

#include "shell/json/json.h"

namespace lib {
namespace {

// For example invalid("scan", "port", "x") gives "invalid args `port` for command `scan`: x".
shell::Error invalid(std::string_view command, std::string_view key, std::string_view cause) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(cause);
  return shell::Error{std::move(text)};
}

// The cause repeats command and key, so the final text names each of them twice.
shell::Error missing(std::string_view command, std::string_view key) {
  std::string cause = "command ";
  cause.append(command).append(" missing required key ").append(key);
  return invalid(command, key, cause);
}

// A string value, or the cause why not.
shell::Result<std::string> string_of(const json::Value& value) {
  if (!value.is_string()) return shell::fail(json::invalid_type(value, "a string"));
  return value.as_string();
}

// A whole number within [0, max], or the cause why not: "invalid type" for anything but
// an integer, "invalid value" for an integer out of range.
shell::Result<std::uint64_t> unsigned_of(const json::Value& value, std::uint64_t max, std::string_view type_name) {
  std::string expected(type_name);
  switch (value.kind()) {
    case json::Value::Kind::Int:
      // The sign is checked before the cast: -1 cast to uint64 is 18446744073709551615, which
      // would pass the range test for u64.
      if (value.as_int() >= 0 && static_cast<std::uint64_t>(value.as_int()) <= max) {
        return static_cast<std::uint64_t>(value.as_int());
      }
      break;
    case json::Value::Kind::UInt:
      if (value.as_uint() <= max) return value.as_uint();
      break;
    default:
      return shell::fail(json::invalid_type(value, expected));
  }
  // Reached only through the two range breaks; a value of the wrong kind has already returned
  // "invalid type".
  return shell::fail("invalid value: " + json::describe(value) + ", expected " + expected);
}

template <class U>
shell::Result<U> decode_unsigned(std::string_view command, const json::Value& args, std::string_view key,
                                 std::string_view type_name) {
  const json::Value* value = args.find(key);
  if (!value) return missing(command, key);
  // max is the target type's limit, e.g. 65535 for u16, so 70000 fails here with "invalid value"
  // and the cast below never narrows.
  auto number = unsigned_of(*value, std::numeric_limits<U>::max(), type_name);
  if (!number) return invalid(command, key, number.error());
  return static_cast<U>(*number);
}

}  // namespace

shell::Result<std::string> decode(std::string_view command, const json::Value& args, Text arg) {
  const json::Value* value = args.find(arg.key);
  if (!value) return missing(command, arg.key);
  auto text = string_of(*value);
  if (!text) return invalid(command, arg.key, text.error());
  return text;
}

shell::Result<std::uint16_t> decode(std::string_view command, const json::Value& args, U16 arg) {
  return decode_unsigned<std::uint16_t>(command, args, arg.key, "u16");
}

shell::Result<std::uint32_t> decode(std::string_view command, const json::Value& args, U32 arg) {
  return decode_unsigned<std::uint32_t>(command, args, arg.key, "u32");
}

shell::Result<std::uint64_t> decode(std::string_view command, const json::Value& args, U64 arg) {
  return decode_unsigned<std::uint64_t>(command, args, arg.key, "u64");
}

shell::Result<std::optional<std::string>> decode(std::string_view command, const json::Value& args,
                                                 OptionalText arg) {
  const json::Value* value = args.find(arg.key);
  // Unlike Text, where a null value fails as the wrong type, null here means absent.
  if (!value || value->is_null()) return std::optional<std::string>();
  auto text = string_of(*value);
  if (!text) return invalid(command, arg.key, text.error());
  return std::optional<std::string>(std::move(text).value());
}

shell::Result<std::optional<std::vector<std::string>>> decode(std::string_view command, const json::Value& args,
                                                              OptionalTexts arg) {
  using Texts = std::optional<std::vector<std::string>>;
  const json::Value* value = args.find(arg.key);
  if (!value || value->is_null()) return Texts();
  // A single string is not taken as a one-element list; only a JSON array passes.
  if (!value->is_array()) return invalid(command, arg.key, json::invalid_type(*value, "a sequence"));
  std::vector<std::string> texts;
  texts.reserve(value->as_array().size());
  for (const json::Value& element : value->as_array()) {
    auto text = string_of(element);
    // The first non-string element fails the whole argument; no partial list is returned.
    if (!text) return invalid(command, arg.key, text.error());
    texts.push_back(std::move(text).value());
  }
  return Texts(std::move(texts));
}

}  // namespace lib
