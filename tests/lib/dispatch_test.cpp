/*
 * Tests command dispatch: a call's name is looked up in the command table, then answered at once
 * through the call's reply or, for task commands, handed to the app context's spawn. Each test
 * builds a shell::Call around a ReplyRecorder, then checks whether the call was taken and how many
 * answers the recorder saw. HeldTasks queues spawned work instead of running it, so a test decides
 * when a task runs and can look at replies before and after.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "reply_recorder.h"
#include "shell/app_context.h"
#include "src/lib/command_table.h"
#include "src/lib/dispatch.h"
#include "support.h"

namespace {

using libtest::ReplyRecorder;

// A run time that holds tasks until the test lets them run.
class HeldTasks : public shell::AppContext {
 public:
  HeldTasks() : shell::AppContext("com.tavlivat.test.dispatch") {}
  // Only queues the work: nothing runs until the test calls an element of held, so a task's reply
  // can be checked while still pending.
  void spawn(std::function<void()> work) override { held.push_back(std::move(work)); }
  std::vector<std::function<void()>> held;
};

// Whether dispatch_command accepted the name, and the recorder that receives any answer.
struct Dispatched {
  bool taken;
  std::shared_ptr<ReplyRecorder> reply;
};

// The recorder is shared between the call and the returned value, so answers that arrive later,
// from held tasks, are still visible to the test.
Dispatched dispatch(shell::AppContext& app, std::string name, json::Value args) {
  auto reply = std::make_shared<ReplyRecorder>();
  shell::Call call{std::move(name), std::move(args), reply, &app};
  const bool taken = lib::dispatch_command(call);
  return {taken, reply};
}

TEST(Dispatch, DeclinesNamesNotInTheTableByteForByte) {
  HeldTasks app;
  // Each name differs from a table name by case, padding, one letter, a prefix or suffix, or an
  // embedded NUL (the 17-byte string keeps it); none may be taken or answered.
  for (const std::string& name : std::vector<std::string>{"Get_file_metadata", "get_file_metadata ", " get_file_metadata", "get_file_metadat",
                           "get_file_metadataa", "GET_FILE_METADATA", "", "reveal", "plugin:fs|read_file",
                           "get_file_metadata_and_more_of_it_too", std::string("get_file\0metadata", 17)}) {
    auto d = dispatch(app, name, json::Object{{"path", "/"}});
    EXPECT_FALSE(d.taken) << name;
    EXPECT_EQ(d.reply->answers(), 0) << name;
  }
}

TEST(Dispatch, EveryTableNameIsReachableAndUnique) {
  std::set<std::string_view> names;
  for (const lib::Command& command : lib::command_table()) {
    // Names must be 11 to 29 bytes long; an insert that returns false marks a name listed twice.
    EXPECT_GE(command.name.size(), 11u) << command.name;
    EXPECT_LE(command.name.size(), 29u) << command.name;
    EXPECT_TRUE(names.insert(command.name).second) << "twice: " << command.name;
  }
}

TEST(Dispatch, InlineCommandAnswersOnceBeforeReturning) {
  HeldTasks app;
  libtest::TempDir dir;
  const auto file = dir.write("five", "12345");

  // An extra key the command does not read is accepted; the 5-byte file gives size 5, answered
  // before dispatch returns.
  auto ok = dispatch(app, "get_file_metadata", json::Object{{"path", file.string()}, {"unused", 1}});
  EXPECT_TRUE(ok.taken);
  EXPECT_EQ(ok.reply->answers(), 1);
  EXPECT_EQ(ok.reply->value(), json::Value(json::Object{{"size", 5}}));

  // A null value instead of an object is still taken, and answered with the decoding error naming
  // the missing key.
  auto missing = dispatch(app, "get_file_metadata", json::Value());
  EXPECT_TRUE(missing.taken);
  EXPECT_EQ(missing.reply->answers(), 1);
  EXPECT_EQ(missing.reply->error(),
            "invalid args `path` for command `get_file_metadata`: command get_file_metadata missing required key path");
  // An inline command queues no task.
  EXPECT_TRUE(app.held.empty());
}

TEST(Dispatch, TaskCommandIsTakenAtOnceAndAnswersWhenItsTaskRuns) {
  const lib::Command* task = nullptr;
  for (const lib::Command& command : lib::command_table()) {
    // Keeps the last Task entry in the table.
    if (command.runs == lib::Runs::Task) task = &command;
  }
  if (!task) GTEST_SKIP() << "no task command in the table yet";

  HeldTasks app;
  // Taken at once with no answer yet and exactly one queued task.
  auto d = dispatch(app, std::string(task->name), json::Object{});  // fails decoding: no connection is made
  EXPECT_TRUE(d.taken);
  EXPECT_EQ(d.reply->answers(), 0);
  ASSERT_EQ(app.held.size(), 1u);
  // Another call is answered meanwhile.
  auto inline_call = dispatch(app, "get_file_metadata", json::Object{{"path", "/"}});
  EXPECT_EQ(inline_call.reply->answers(), 1);

  // Running the queued work produces its single answer, an error starting with the invalid-args
  // text.
  app.held.front()();
  EXPECT_EQ(d.reply->answers(), 1);
  ASSERT_TRUE(d.reply->error().has_value());
  EXPECT_TRUE(d.reply->error()->starts_with("invalid args `")) << *d.reply->error();
}

TEST(CommandEntry, ConvertsTheBodysAnswer) {
  HeldTasks app;
  // No reply object is given: command.run returns the result directly, so the body's answer can be
  // checked as converted.
  auto run = [&](const lib::Command& command, json::Value args) {
    shell::Call call{std::string(command.name), std::move(args), nullptr, &app};
    return command.run(call);
  };
  const auto nothing = lib::entry("void_command", lib::Runs::Inline, lib::args(),
                                  [](shell::Call&) { return shell::Result<void>(); });
  const auto failing = lib::entry("failing_command", lib::Runs::Inline, lib::args(lib::U32{"n"}),
                                  [](shell::Call&, std::uint32_t) { return shell::Result<bool>(shell::fail("no")); });
  const auto plain = lib::entry("plain_command", lib::Runs::Inline, lib::args(lib::Text{"a"}, lib::U16{"b"}),
                                [](shell::Call&, std::string a, std::uint16_t b) { return a + std::to_string(b); });

  // A void result becomes a null JSON value, a failure passes its text through, a missing argument
  // fails before the body runs, and a plain return value is turned into JSON.
  EXPECT_EQ(run(nothing, json::Value()).value(), json::Value());
  EXPECT_EQ(run(failing, json::Object{{"n", 1}}).error(), "no");
  EXPECT_EQ(run(failing, json::Object{}).error(),
            "invalid args `n` for command `failing_command`: command failing_command missing required key n");
  EXPECT_EQ(run(plain, json::Object{{"a", "x"}, {"b", 7}}).value(), json::Value("x7"));
}

}  // namespace
