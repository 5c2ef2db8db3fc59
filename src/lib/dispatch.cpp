/*
 * Routes calls to command table entries. find compares a name only with entries of the same
 * length. dispatch_command either runs an inline command at once or copies the call into a task on
 * the application's run time. run_and_answer turns every outcome, thrown exceptions included, into
 * one resolve or reject on the call's reply.
 */
#include "src/lib/dispatch.h"

#include <array>
#include <exception>
#include <memory>
#include <new>
#include <string_view>
#include <thread>
#include <vector>

#include "shell/app_context.h"
#include "src/lib/command_table.h"

namespace lib {
namespace {

// These bounds must cover every name in the table; a table name outside them is left out of the
// buckets and can never be found.
constexpr std::size_t kShortestName = 11;
constexpr std::size_t kLongestName = 29;

// The table's entries grouped by name length: a name is compared only with names of
// its own length.
using Buckets = std::array<std::vector<const Command*>, kLongestName + 1>;

const Buckets& buckets() {
  // Built on first lookup. The pointers stay valid because they point into command_table's static
  // vector.
  static const Buckets by_length = [] {
    Buckets b;
    for (const Command& command : command_table()) {
      if (command.name.size() >= kShortestName && command.name.size() <= kLongestName) {
        b[command.name.size()].push_back(&command);
      }
    }
    return b;
  }();
  return by_length;
}

const Command* find(std::string_view name) {
  // Checking the length before indexing keeps buckets()[name.size()] inside the array of
  // kLongestName + 1 slots.
  if (name.size() < kShortestName || name.size() > kLongestName) return nullptr;
  for (const Command* command : buckets()[name.size()]) {
    if (command->name == name) return command;
  }
  return nullptr;
}

// Runs the adapter and answers the call. Nothing thrown inside a command gets past here.
void run_and_answer(const Command& command, shell::Call& call) {
  Answer answer = shell::fail("command failed");
  try {
    answer = command.run(call);
  } catch (const std::bad_alloc&) {
    answer = shell::fail("out of memory");
  } catch (const std::exception& e) {
    answer = shell::fail(e.what());
  } catch (...) {
    answer = shell::fail("command failed");
  }
  // A call without a reply is run for its effects only, and its answer is dropped.
  if (!call.reply) return;
  if (answer) {
    call.reply->resolve(std::move(answer).value());
  } else {
    call.reply->reject(std::move(answer).take_error().message);
  }
}

}  // namespace

bool dispatch_command(shell::Call& call) {
  const Command* command = find(call.name);
  if (!command) return false;
  if (!call.app) {
    if (call.reply) call.reply->reject("command " + call.name + " called without an application context");
    return true;
  }
  if (command->runs == Runs::Inline) {
    run_and_answer(*command, call);
  } else {
    // The task captures a copy of the call, since the caller's call may be gone by the time the
    // task runs. The command pointer points into the static table, so it stays valid.
    call.app->spawn([command, task = call]() mutable { run_and_answer(*command, task); });
  }
  return true;
}

}  // namespace lib
