// What the shell hands a command handler: one call from the page, answered exactly once.
// Nothing here depends on GTK: command bodies and tests use these types without a window.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "shell/json/value.h"
#include "shell/result.h"

namespace shell {

class AppContext;

// The channel through which one call is answered. Implementations are thread-safe:
// a task may answer from a worker thread. Only the first answer counts.
class Reply {
 public:
  virtual ~Reply() = default;
  virtual void resolve(json::Value result) = 0;
  virtual void reject(std::string error) = 0;
};

// Answers with the result, or rejects with its error text.
inline void answer(Reply& reply, Result<json::Value> result) {
  if (result) {
    reply.resolve(std::move(result).value());
  } else {
    reply.reject(result.error());
  }
}

struct Call {
  std::string name;
  json::Value args;  // the argument object (null when the page sent none)
  std::shared_ptr<Reply> reply;
  AppContext* app = nullptr;
};

// Takes a call (true) and answers it, now or later; or declines it (false) and leaves
// it unanswered, and the shell answers "Command <name> not found".
using CommandHandler = std::function<bool(Call&)>;

}  // namespace shell
