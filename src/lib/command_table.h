// The backend's command table: one entry per command, with how it runs and an adapter
// that decodes the call's arguments and calls the command's plain function.
#pragma once

#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "shell/command.h"
#include "shell/json/value.h"
#include "shell/result.h"
#include "src/lib/args.h"

namespace lib {

// Inline: runs to completion inside dispatch_command on the calling (main) thread.
// Task: runs on a worker thread of the application's run time and answers later.
enum class Runs { Inline, Task };

using Answer = shell::Result<json::Value>;

struct Command {
  std::string_view name;  // 11 to 29 bytes
  Runs runs;
  std::function<Answer(shell::Call&)> run;  // decodes call.args, runs the body
};

// The table, in no particular order; names are unique.
const std::vector<Command>& command_table();

// The arguments of an entry, in decoding order: args(Text{"host"}, U16{"port"}).
template <class... Kinds>
struct Args {
  std::tuple<Kinds...> kinds;
};
template <class... Kinds>
Args<Kinds...> args(Kinds... kinds) {
  return {{kinds...}};
}

namespace detail {
template <class T>
inline constexpr bool is_result = false;
template <class T>
inline constexpr bool is_result<shell::Result<T>> = true;

// A body may answer Result<T>, Result<void> (null) or a plain T; T converts to json::Value.
template <class R>
Answer to_answer(R&& r) {
  using T = std::remove_cvref_t<R>;
  if constexpr (std::is_same_v<T, Answer>) {
    return std::forward<R>(r);
  } else if constexpr (std::is_same_v<T, shell::Result<void>>) {
    if (!r) return std::move(r).take_error();
    return json::Value(nullptr);
  } else if constexpr (is_result<T>) {
    if (!r) return std::move(r).take_error();
    return json::Value(std::move(r).value());
  } else {
    return json::Value(std::forward<R>(r));
  }
}
}  // namespace detail

// One table entry: the body is called as body(call, decoded values...) only when every
// argument decoded.
template <class Body, class... Kinds>
Command entry(std::string_view name, Runs runs, Args<Kinds...> wanted, Body body) {
  return Command{name, runs, [name, wanted, body](shell::Call& call) -> Answer {
                   auto values = std::apply(
                       [&](auto... kinds) { return decode_args(name, call.args, kinds...); }, wanted.kinds);
                   if (!values) return std::move(values).take_error();
                   return detail::to_answer(std::apply(
                       [&](auto&&... v) { return body(call, std::move(v)...); }, std::move(values).value()));
                 }};
}

}  // namespace lib
