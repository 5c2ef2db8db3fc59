/*
 * Tests `route_call` and the page-message helpers. A call named "plugin:<name>|<op>" is first put
 * to the access check and then to the plugin of that name. Any other name goes to the command
 * handler. Every outcome must reach the reply exactly once: an answer, or a rejection whose text
 * the tests pin. The fixture holds the plugins, the check and the handler; the handler records the
 * calls it answered. `page_error_text`, `decode_message` and `is_app_page` are tested on their
 * own.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "shell/bridge.h"
#include "shell/json/json.h"

namespace {

using shell::Call;

// Keeps every answer in arrival order so a test can assert that a call was answered exactly once;
// a rejection adds a nullopt to `results` and its text to `errors`, so `results.size()` counts
// both kinds.
struct RecordingReply : shell::Reply {
  std::vector<std::optional<json::Value>> results;  // nullopt: an error
  std::vector<std::string> errors;
  void resolve(json::Value v) override { results.emplace_back(std::move(v)); }
  void reject(std::string e) override {
    results.emplace_back(std::nullopt);
    errors.push_back(std::move(e));
  }
};

// Knows one operation, "echo", which answers its arguments.
struct EchoPlugin : shell::Plugin {
  std::string name() const override { return "echo"; }
  // Returning false marks the operation as unknown, which the router reports as "not found";
  // "throw" checks that the router catches a plugin's exception and turns it into a rejection.
  bool handle(std::string_view operation, Call& call) override {
    if (operation == "throw") throw std::runtime_error("boom");
    if (operation != "echo") return false;
    call.reply->resolve(call.args);
    return true;
  }
};

struct Fixture {
  std::vector<std::unique_ptr<shell::Plugin>> plugins;
  // Grants every "echo" operation except "secret". The refusal text is built in the same form as
  // the router's own texts, and the cases show it reaches the page unchanged.
  shell::AccessCheck check = [](std::string_view plugin, std::string_view op, const Call&) -> shell::Result<void> {
    if (plugin == "echo" && op != "secret") return {};
    return shell::fail("plugin:" + std::string(plugin) + "|" + std::string(op) + " not allowed");
  };
  std::vector<std::string> handled;
  // Returns false for names it does not know; "explode" checks that a throwing handler still
  // yields one rejection. `handled` records only the calls this handler answered.
  shell::CommandHandler handler = [this](Call& call) {
    if (call.name == "explode") throw std::runtime_error("handler blew up");
    if (call.name != "ping") return false;
    handled.push_back(call.name);
    call.reply->resolve("pong");
    return true;
  };

  Fixture() { plugins.push_back(std::make_unique<EchoPlugin>()); }

  // Builds a call with no application context and routes it. Passing false for `with_check` or
  // `with_handler` hands the router a null pointer, which stands for no check or no handler.
  std::shared_ptr<RecordingReply> send(std::string name, json::Value args = nullptr, bool with_check = true,
                                       bool with_handler = true) {
    auto reply = std::make_shared<RecordingReply>();
    Call call{std::move(name), std::move(args), reply, nullptr};
    shell::route_call(call, {plugins, with_check ? &check : nullptr, with_handler ? &handler : nullptr});
    return reply;
  }
};

// Error texts take three forms: "<name> not found" or "<name> failed: <what>" for plugin calls,
// and "Command <name> not found" for commands. The name is used verbatim, so "ping " yields two
// spaces and "Ping" is not "ping". A plugin name without "|<op>" is not found; without the
// "plugin:" prefix the whole name is a command.
TEST(BridgeRouting, AnswersEveryCallExactlyOnce) {
  Fixture f;
  const json::Value args = json::Object{{"x", 1}};
  struct Case {
    const char* name;
    bool ok;
    const char* error;
  } cases[] = {
      {"plugin:echo|echo", true, ""},
      {"ping", true, ""},
      {"plugin:echo|secret", false, "plugin:echo|secret not allowed"},   // the check's own text
      {"plugin:echo|nope", false, "plugin:echo|nope not found"},         // unknown operation
      {"plugin:other|echo", false, "plugin:other|echo not allowed"},     // not granted
      {"plugin:echo", false, "plugin:echo not found"},                   // no operation
      {"plugin:echo|throw", false, "plugin:echo|throw failed: boom"},
      {"Ping", false, "Command Ping not found"},
      {"ping ", false, "Command ping  not found"},
      {"", false, "Command  not found"},
      {"explode", false, "explode failed: handler blew up"},
      {"pluginecho|echo", false, "Command pluginecho|echo not found"},  // no prefix: a command
  };
  for (const auto& c : cases) {
    auto reply = f.send(c.name, args);
    ASSERT_EQ(reply->results.size(), 1u) << c.name;
    EXPECT_EQ(reply->results[0].has_value(), c.ok) << c.name;
    if (c.ok && std::string_view(c.name) == "plugin:echo|echo") {
      EXPECT_EQ(*reply->results[0], args);
    }
    if (!c.ok) {
      EXPECT_EQ(reply->errors.at(0), c.error) << c.name;
    }
  }
  // Of all the command names tried, only the exact "ping" reached the handler's success path, and
  // it did so once.
  EXPECT_EQ(f.handled, std::vector<std::string>{"ping"});
}

// With no check, every plugin call is refused as not allowed; with no handler, every command is
// not found.
TEST(BridgeRouting, WithoutAccessCheckEveryPluginCallIsRefused) {
  Fixture f;
  auto reply = f.send("plugin:echo|echo", nullptr, /*with_check=*/false);
  ASSERT_EQ(reply->errors.size(), 1u);
  EXPECT_EQ(reply->errors[0], "plugin:echo|echo not allowed");
  reply = f.send("ping", nullptr, true, /*with_handler=*/false);
  EXPECT_EQ(reply->errors.at(0), "Command ping not found");
}

// What a C string cannot carry goes as the marker and the text's JSON form.
TEST(BridgeRouting, ErrorTextsTheWebViewCannotCarryGoEncoded) {
  // Plain text, including an empty one, is sent as is. A text containing a NUL goes as "\x01"
  // followed by its JSON string form. A text that itself starts with "\x01" is also encoded, so
  // the page cannot mistake it for an encoded one. A "\x01" further in stays raw.
  struct Case {
    std::string text, sent;
  } cases[] = {
      {"Command x not found", "Command x not found"},
      {"", ""},
      {"invalid type: string \"a" + std::string(1, '\0') + "b\", expected u16",
       "\x01\"invalid type: string \\\"a\\u0000b\\\", expected u16\""},
      {"\x01starts like an encoded text", "\x01\"\\u0001starts like an encoded text\""},
      {"发票 \x01 inside", "发票 \x01 inside"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::page_error_text(c.text), c.sent) << c.text;
}

// A message must be a JSON object with a string "cmd"; a missing "args" becomes null, and every
// refusal starts with "invalid message: ".
TEST(BridgeRouting, DecodesPageMessages) {
  auto m = shell::decode_message(R"({"cmd":"db_get_invoices","args":{"a":[1,2]}})");
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->cmd, "db_get_invoices");
  EXPECT_EQ(json::write(m->args), R"({"a":[1,2]})");

  auto no_args = shell::decode_message(R"({"cmd":"x"})");
  ASSERT_TRUE(no_args);
  EXPECT_TRUE(no_args->args.is_null());

  for (const char* bad : {"", "5", "null", R"({"args":{}})", R"({"cmd":7})", "{"}) {
    auto r = shell::decode_message(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_TRUE(r.error().starts_with("invalid message: ")) << r.error();
  }
}

// Accepts only the application's scheme with host exactly "localhost", followed by the end, "/",
// "?" or "#". A longer host, a port, user info, another host or scheme, or an upper-case scheme is
// refused.
TEST(BridgeRouting, OnlyTheApplicationsOwnPagesAreRecognised) {
  for (const char* uri : {"tavli://localhost", "tavli://localhost/", "tavli://localhost/index.html",
                          "tavli://localhost/a?b#c", "tavli://localhost?x"}) {
    EXPECT_TRUE(shell::is_app_page(uri)) << uri;
  }
  for (const char* uri : {"", "about:blank", "https://localhost/", "tavli://localhost.evil.com/",
                          "tavli://localhost:8080/", "tavli://evil/", "file:///index.html",
                          "TAVLI://localhost/", "tavli://localhost@evil.com/"}) {
    EXPECT_FALSE(shell::is_app_page(uri)) << uri;
  }
}

}  // namespace
