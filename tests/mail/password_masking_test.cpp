// Masking the password in a server's text: the password goes wherever it stands as
// itself, and every other word stays as the server sent it.
#include <gtest/gtest.h>

#include <string>

#include "src/mail/password_masking.h"

using mail::mask_password;

namespace {

// One row of the table: what labels a failure, text is what the server sent, and masked is the
// expected result of masking password in that text.
struct MaskCase {
  const char* what;
  std::string password;
  std::string text;
  std::string masked;
};

// The rows show the rule. The password, or each line of a multi-line one, becomes *** where
// blanks, punctuation, CJK characters or the text's ends bound it, but not inside a longer run of
// letters or digits, full-width ones included. Case must match. The quoted escaped form and an
// IMAP literal are masked too: in the literal cases, {9} matches the password's 9 UTF-8 bytes and
// is masked, while {8} stays.
TEST(PasswordMasking, HidesThePasswordAndNothingElse) {
  const MaskCase cases[] = {
      {"one letter", "a", "Authentication failed: a1 LOGIN \"u\" \"a\"",
       "Authentication failed: a1 LOGIN \"u\" \"***\""},
      {"one letter as a word of its own", "a", "a (a) a.", "*** (***) ***."},
      {"a word inside the server's words", "OK", "failed. BOOKED OKAY? LOGIN \"u\" \"OK\"",
       "failed. BOOKED OKAY? LOGIN \"u\" \"***\""},
      {"a whole word of the server's text", "OK", "failed. OK?", "failed. ***?"},
      {"the start of a word", "Auth", "Authentication failed for Auth", "Authentication failed for ***"},
      {"case matters", "auth", "[AUTHENTICATIONFAILED] Auth auth", "[AUTHENTICATIONFAILED] Auth ***"},
      {"between punctuation", "S3cret", "user=u,pass=S3cret;", "user=u,pass=***;"},
      {"quotes and backslash as sent", "p\"w\\d", "BAD LOGIN \"u\" \"p\\\"w\\\\d\"", "BAD LOGIN \"u\" \"***\""},
      {"quotes and backslash unescaped", "p\"w\\d", "NO p\"w\\d p\\\"w\\\\d", "NO *** ***"},
      {"a literal with its line end", "密码 pw", "NO LOGIN \"u\" {9}\r\n密码 pw", "NO LOGIN \"u\" ***"},
      {"a literal with a blank", "密码 pw", "NO LOGIN \"u\" {9} 密码 pw done", "NO LOGIN \"u\" *** done"},
      {"a literal's length alone", "密码 pw", "BAD LOGIN \"u\" {9}", "BAD LOGIN \"u\" ***"},
      {"an echo cut at a line of the password", "ab\ncd", "NO LOGIN \"u\" {5} ab", "NO LOGIN \"u\" *** ***"},
      {"another length stays", "密码 pw", "BAD {8} {9}x", "BAD {8} {9}x"},
      {"a multi-line password", "ab\ncd", "NO {5}\r\nab\ncd", "NO ***"},
      {"each of its lines, however short", "ab\ncd", "NO ab; cd \"ab\" cdrom", "NO ***; *** \"***\" cdrom"},
      {"one-letter lines", "x\r\ny", "x-y, xy", "***-***, xy"},
      {"the password twice as one word stays", "ab", "abab", "abab"},
      {"CJK characters and punctuation bound it", "Ab3", "密码Ab3错误（Ab3）「Ab3」", "密码***错误（***）「***」"},
      {"every kind of blank bounds it", "Ab3", "\u3000Ab3\u00A0Ab3\u2003", "\u3000***\u00A0***\u2003"},
      {"full-width letters and digits join it", "Ab3", "ＸAb3 Ab3８ ａAb3０", "ＸAb3 Ab3８ ａAb3０"},
      {"no password", "", "NO anything", "NO anything"},
  };
  // Every row runs even after another fails, and what names the failing row.
  for (const MaskCase& c : cases) EXPECT_EQ(mask_password(c.text, c.password), c.masked) << c.what;
}

}  // namespace
