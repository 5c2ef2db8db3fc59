// Needs a session bus with an unlocked Secret Service (scripts/test.sh provides one).
#include <gtest/gtest.h>

#include "src/lib/secrets.h"

namespace {

// Each test keeps its items under a service of its own: tests run side by side.
std::string service() {
  return std::string("com.tavlivat.test.") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

TEST(Secrets, ReadsEmptyUntilWrittenThenTheLastValueExactly) {
  const std::string s = service();
  EXPECT_EQ(lib::read_secret(s, "apiKey").value(), "");
  ASSERT_TRUE(lib::write_secret(s, "apiKey", "sk-first").ok());
  EXPECT_EQ(lib::read_secret(s, "apiKey").value(), "sk-first");
  EXPECT_EQ(lib::read_secret(s, "emailPassword").value(), "");  // names are separate items

  const std::string unusual("密码 \"quoted\"\n\ttab \0nul", 27);
  ASSERT_TRUE(lib::write_secret(s, "apiKey", unusual).ok());
  EXPECT_EQ(lib::read_secret(s, "apiKey").value(), unusual);

  ASSERT_TRUE(lib::write_secret(s, "apiKey", "").ok());
  EXPECT_EQ(lib::read_secret(s, "apiKey").value(), "");
  ASSERT_TRUE(lib::write_secret(s, "emailPassword", "mail-pw").ok());
  EXPECT_EQ(lib::read_secret(s, "emailPassword").value(), "mail-pw");
  // Leave nothing behind for the next run.
  ASSERT_TRUE(lib::write_secret(s, "apiKey", "").ok());
  ASSERT_TRUE(lib::write_secret(s, "emailPassword", "").ok());
}

TEST(Secrets, OtherNamesAreRefusedAndChangeNothing) {
  const std::string s = service();
  for (const std::string& name : std::vector<std::string>{"apikey", "apiKey ", "", "emailpassword", "other"}) {
    auto wrote = lib::write_secret(s, name, "value-never-shown");
    ASSERT_FALSE(wrote.ok()) << name;
    EXPECT_EQ(wrote.error(), "unknown secret name: " + name);
    EXPECT_EQ(lib::read_secret(s, name).error(), "unknown secret name: " + name);
  }
  EXPECT_EQ(lib::read_secret(s, "apiKey").value(), "");
}

}  // namespace
