// The open rule and the open operation's refusals.
#include <gtest/gtest.h>

#include "shell/plugins/opener_plugin.h"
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
  // The rule is strict: the scheme must be lowercase and at the start, something must follow it,
  // and "mailto:@..." with no name before the @ is refused.
  for (const auto& c : cases) EXPECT_EQ(open_allowed(c.target), c.allowed) << c.target;
}

TEST(OpenerPlugin, RefusesBeforeStartingAnything) {
  // The constructor flag enables opening at all. Even then, targets that fail the rule are
  // refused.
  OpenerPlugin opener(true);
  for (const char* target : {"/home/user/a.pdf", "javascript:alert(1)", ""}) {
    plugin_tests::TestCall c{json::Object{{"url", target}}};
    ASSERT_TRUE(opener.handle("open_url", c.call));
    ASSERT_TRUE(c.reply->error.has_value()) << target;
    // The refusal quotes the target, so an empty target leaves the text ending in a space.
    EXPECT_EQ(*c.reply->error, std::string("Not allowed to open url ") + target);
  }
  // Without the "open" setting not even a web link is opened.
  OpenerPlugin closed(false);
  plugin_tests::TestCall c{json::Object{{"url", "https://example.com"}}};
  ASSERT_TRUE(closed.handle("open_url", c.call));
  // With the flag off, an allowed link still answers an error.
  EXPECT_TRUE(c.reply->error.has_value());
}
