// shell::Reply over a WebKitScriptMessageReply. Thread-safe: an answer from any thread
// reaches the page on the main thread; the first answer counts; a reply destroyed
// without an answer rejects the call so that no promise of the page hangs.
#pragma once

#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>

#include "shell/command.h"

namespace shell::gtk {

class ScriptReply final : public Reply {
 public:
  // Takes references of its own on reply and context.
  ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context);
  ~ScriptReply() override;

  void resolve(json::Value result) override;
  void reject(std::string error) override;

 private:
  void answer(bool ok, std::string error, json::Value result);

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::atomic<bool> answered_{false};
};

}  // namespace shell::gtk
