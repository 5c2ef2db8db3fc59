// The open rule and the open operation's refusals.
#include <gtest/gtest.h>

#include "shell/plugins/shell_plugin.h"
#include "test_support.h"

using namespace shell::plugins;

TEST(OpenRule, AcceptsMailTelephoneAndWebLinksOnly) {
  struct Case {
    const char* target;
    bool allowed;
  } cases[] = {
      {"mailto:someone@example.com", true},
      {"tel:10086", true},
      {"https://open.bigmodel.cn/usercenter/proj-mgmt/apikeys", true},
      {"http://example.com", true},
      {"/etc/passwd", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"", false},
      {"mailto:", false},
      {"https://", false},
      {"https://x", false},  // a word character and at least one more
      {"HTTPS://example.com", false},
      {" https://example.com", false},
      {"mailto:@example.com", false},
      {"smb://server/share", false},
  };
  for (const auto& c : cases) EXPECT_EQ(open_allowed(c.target), c.allowed) << c.target;
}

TEST(ShellPlugin, RefusesBeforeStartingAnything) {
  ShellPlugin shell(true);
  EXPECT_EQ(shell.name(), "shell");
  for (const char* target : {"/home/user/a.pdf", "javascript:alert(1)", ""}) {
    plugin_tests::TestCall c{json::Object{{"path", target}}};
    ASSERT_TRUE(shell.handle("open", c.call));
    ASSERT_TRUE(c.reply->error.has_value()) << target;
    EXPECT_EQ(*c.reply->error, std::string("Not allowed to open path ") + target);
  }
  plugin_tests::TestCall missing{json::Object{{"url", "https://example.com"}}};
  ASSERT_TRUE(shell.handle("open", missing.call));
  EXPECT_EQ(missing.reply->error, "shell: a path is needed");
  // Only "open" is offered: running a program is no operation of this plug-in.
  plugin_tests::TestCall execute{json::Object{{"program", "sh"}}};
  EXPECT_FALSE(shell.handle("execute", execute.call));
  // Without the "open" setting not even a web link is opened.
  ShellPlugin closed(false);
  plugin_tests::TestCall c{json::Object{{"path", "https://example.com"}}};
  ASSERT_TRUE(closed.handle("open", c.call));
  EXPECT_TRUE(c.reply->error.has_value());
}
