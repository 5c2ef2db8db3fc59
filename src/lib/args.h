// Decoding a command's arguments from the call's argument object. Each argument is
// decoded by its key in the command's order; the first one that does not decode ends
// the call with "invalid args `key` for command `name`: " + the cause, and no later
// key is looked at. Keys the command does not use are ignored; an argument object that
// is not an object (null) counts as an empty one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "shell/json/value.h"
#include "shell/result.h"

namespace lib {

// The kinds of argument. Each carries its key; `type` is the decoded value.
struct Text {
  std::string_view key;
  using type = std::string;
};
struct U16 {
  std::string_view key;
  using type = std::uint16_t;
};
struct U32 {
  std::string_view key;
  using type = std::uint32_t;
};
struct U64 {
  std::string_view key;
  using type = std::uint64_t;
};
// Missing or null: absent (std::nullopt).
struct OptionalText {
  std::string_view key;
  using type = std::optional<std::string>;
};
struct OptionalTexts {
  std::string_view key;
  using type = std::optional<std::vector<std::string>>;
};

// One argument of `command` out of `args`.
shell::Result<std::string> decode(std::string_view command, const json::Value& args, Text arg);
shell::Result<std::uint16_t> decode(std::string_view command, const json::Value& args, U16 arg);
shell::Result<std::uint32_t> decode(std::string_view command, const json::Value& args, U32 arg);
shell::Result<std::uint64_t> decode(std::string_view command, const json::Value& args, U64 arg);
shell::Result<std::optional<std::string>> decode(std::string_view command, const json::Value& args,
                                                 OptionalText arg);
shell::Result<std::optional<std::vector<std::string>>> decode(std::string_view command,
                                                              const json::Value& args, OptionalTexts arg);

// Every argument in order, e.g. decode_args("x", args, Text{"host"}, U16{"port"})
// → Result<std::tuple<std::string, std::uint16_t>>; the first failure wins.
template <class... Kinds>
shell::Result<std::tuple<typename Kinds::type...>> decode_args(std::string_view command, const json::Value& args,
                                                               Kinds... kinds) {
  std::tuple<typename Kinds::type...> values;
  std::tuple<Kinds...> wanted{kinds...};
  std::optional<shell::Error> error;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    // && stops at the first argument that fails.
    static_cast<void>((... && [&] {
      auto one = decode(command, args, std::get<I>(wanted));
      if (!one) {
        error = std::move(one).take_error();
        return false;
      }
      std::get<I>(values) = std::move(one).value();
      return true;
    }()));
  }(std::index_sequence_for<Kinds...>{});
  if (error) return std::move(*error);
  return values;
}

}  // namespace lib
