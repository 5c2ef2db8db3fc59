// tavli-invoke <command> [json-args | -]: runs one backend command headless, the way the
// application would (same identifier, same data directory, same set-up hook), and
// prints its answer.
//   answer   → the result as JSON on stdout, exit 0
//   error    → the error text on stdout, exit 1 (also "Command x not found")
//   bad use  → a usage text on stderr, exit 2
//   set-up   → "Failed to setup app: error encountered during setup hook: " + text on
//              stderr, exit 101
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app_context.h"
#include "shell/command.h"
#include "shell/json/json.h"
#include "src/db/setup.h"
#include "src/lib/dispatch.h"
#include "src/lib/documents.h"

namespace {

// Waits for the one answer of a call, from whichever thread gives it.
class WaitingReply : public shell::Reply {
 public:
  void resolve(json::Value result) override { finish(shell::Result<json::Value>(std::move(result))); }
  void reject(std::string error) override { finish(shell::Result<json::Value>(shell::fail(std::move(error)))); }

  shell::Result<json::Value> wait() {
    std::unique_lock lock(mutex_);
    answered_.wait(lock, [&] { return answer_.has_value(); });
    return std::move(*answer_);
  }

 private:
  void finish(shell::Result<json::Value> answer) {
    std::lock_guard lock(mutex_);
    if (answer_) return;  // only the first answer counts
    answer_.emplace(std::move(answer));
    answered_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable answered_;
  std::optional<shell::Result<json::Value>> answer_;
};

// The answer as JSON on stdout. A text answer (Base64 of a large file, a PDF's text) is
// written straight from where it is held, its plain runs whole, never copied first.
void print_answer(const json::Value& answer) {
  if (!answer.is_string()) {
    std::cout << json::write(answer) << "\n";
    return;
  }
  std::string_view rest = answer.as_string();
  std::string escaped;
  std::fputc('"', stdout);
  for (;;) {
    const std::size_t plain = json::plain_prefix(rest);
    std::fwrite(rest.data(), 1, plain, stdout);
    if (plain == rest.size()) break;
    escaped.clear();
    json::write_string(escaped, rest.substr(plain, 1));
    std::fwrite(escaped.data() + 1, 1, escaped.size() - 2, stdout);  // without its quotes
    rest.remove_prefix(plain + 1);
  }
  std::fputs("\"\n", stdout);
}

// Ends the process once the answer is out. A task's thread may still be unwinding
// after it answered: nothing static is torn down underneath it, as in the application.
[[noreturn]] void end(int status) {
  std::cout.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: tavli-invoke <command> [json-args | -]\n";
    return 2;
  }
  // The driver is not installed beside the extractor; it names the one built with it.
  lib::use_pdf_text_helper({.path = TAVLI_PDF_TEXT_HELPER_PATH});

  json::Value args;
  if (argc == 3) {
    // "-" reads the argument object from standard input (texts larger than one argument).
    std::string text = argv[2];
    if (text == "-") text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    auto parsed = json::parse(text);
    if (!parsed) {
      std::cerr << "tavli-invoke: bad json-args: " << parsed.error() << "\n";
      return 2;
    }
    args = std::move(parsed).value();
  }

  shell::AppContext app("com.tavlivat.desktop");
  if (auto ready = db::setup_database(app); !ready) {
    std::cerr << "Failed to setup app: error encountered during setup hook: " << ready.error() << "\n";
    return 101;
  }

  auto reply = std::make_shared<WaitingReply>();
  shell::Call call{argv[1], std::move(args), reply, &app};
  if (!lib::dispatch_command(call)) {
    std::cout << "Command " << call.name << " not found\n";
    end(1);
  }
  auto answer = reply->wait();
  if (!answer) {
    std::cout << answer.error() << "\n";
    end(1);
  }
  print_answer(*answer);
  end(0);
}
