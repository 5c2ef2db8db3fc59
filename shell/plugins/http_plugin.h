// The HTTP fetch plug-in ("http"): a request from the page, sent by libcurl on a worker
// thread; the page may cancel it by the id it gave the request.
//   fetch {id, url, method?, headers?: {name: value} | [[name, value]], body?: text}
//     → {status, statusText, headers: [[name, value]], body: text}
//   fetch_cancel {id}
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "shell/plugin.h"

namespace shell::plugins {

class HttpPlugin : public Plugin {
 public:
  std::string name() const override { return "http"; }
  bool handle(std::string_view operation, Call& call) override;

 private:
  void fetch(Call& call);
  void cancel(Call& call);

  // Cancel flags by request id; shared with the workers, which may outlive the plug-in.
  struct Running {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<std::atomic<bool>>> flags;
  };
  std::shared_ptr<Running> running_ = std::make_shared<Running>();
};

}  // namespace shell::plugins
