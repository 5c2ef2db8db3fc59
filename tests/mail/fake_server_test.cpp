// The IMAP client against a scripted server: what it sends, and how it takes answers
// that a real server seldom gives.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "fake_imap_server.h"
#include "seed_messages.h"
#include "src/mail/commands.h"
#include "test_server_pki.h"

using namespace mailtest;
using Mode = FakeImapServer::Mode;

namespace {

// Set once by PkiEnvironment::SetUp before the first test and deleted by its TearDown after the
// last; every FakeImapServer and options() dereference it, so nothing may read it during static
// initialisation.
Pki* pki = nullptr;
// Registered as a gtest global environment, so SetUp runs once before any test and TearDown once
// after all of them; it owns the temporary directory that holds the generated certificates.
class PkiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_ = make_temp_dir("tavli-mail-fake-");
    pki = new Pki(make_pki(dir_));
    // The final 1 overwrites any inherited value, so anything the code under test places under the
    // XDG data directory, such as the saved attachments checked below, stays inside dir_ and is
    // removed with it.
    setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
  }
  void TearDown() override {
    // The Pki is deleted before its directory is removed, and TearDown runs only after every
    // FakeImapServer of every test has gone out of scope.
    delete pki;
    remove_tree(dir_);
  }

 private:
  std::string dir_;
};
// The pointer is kept only so the registration runs during static initialisation; gtest owns the
// environment from then on.
const auto* const env = ::testing::AddGlobalTestEnvironment(new PkiEnvironment);

// An untagged OK greeting that carries a CAPABILITY code; tests that need a greeting without one
// pass their own string instead.
const std::string kGreeting = "* OK [CAPABILITY IMAP4rev1] fake ready\r\n";

// The 700 ms read timeout is the figure the ConnectStepFailures error texts quote, and each
// attempt there must end within 3 s; extra_ca_file makes the client accept the fake server's
// certificate from the test PKI.
mail::ConnectOptions options() {
  mail::ConnectOptions o;
  o.connect_timeout = std::chrono::seconds(2);
  o.read_timeout = std::chrono::milliseconds(700);
  o.extra_ca_file = pki->ca_pem;
  return o;
}

// Fields in declaration order: host, the server's port narrowed to 16 bits, user name and
// password, then 30 and an empty list, which stay fixed for every fetch test; tests overwrite
// username and password by name where they matter.
mail::FetchRequest fetch_from(const FakeImapServer& server) {
  return {"127.0.0.1", static_cast<std::uint16_t>(server.port()), "user", "pw", 30, {}};
}

// The count is bytes, not characters, so literal("密码") gives "{6}\r\n" followed by the six UTF-8
// bytes.
std::string literal(const std::string& bytes) { return "{" + std::to_string(bytes.size()) + "}\r\n" + bytes; }

// A server that answers every command OK, with per-command answers by prefix.
FakeImapServer::Script answering(std::map<std::string, std::function<std::string(const std::string&)>> answers) {
  // The map is captured by value so the script outlives this call; std::map walks the prefixes in
  // sorted order and the first match answers, and a command that matches no prefix gets the tagged
  // OK from FakeImapServer::ok.
  return [answers](const std::string& tag, const std::string& command) {
    for (const auto& [prefix, answer] : answers) {
      if (command.starts_with(prefix)) return answer(tag);
    }
    return FakeImapServer::ok(tag);
  };
}

// One PDF part named a.pdf; the tests treat it as a message that qualifies, since it is listed by
// the fetch and its part 2 is saved as "…-2_a.pdf".
const std::string kInvoice = simple_message(
    "invoice", "Content-Type: application/pdf; name=\"a.pdf\"\r\n", "JVBERi1mYWtl");

// Used both ways: to prove a command was sent (ID, CAPABILITY, the UID FETCH line) and to prove it
// was not (LOGOUT after a failure).
bool sent(const std::vector<std::string>& commands, const std::string& prefix) {
  for (const auto& c : commands) {
    if (c.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

// Every case fails before LOGIN: a plain-text server under TLS, a server that accepts and then
// stays silent, TLS with no greeting, a greeting that is not IMAP, and a BYE greeting; each error
// must carry the "连接 host:port 失败: " prefix and come back within 3 s.
TEST(ImapClient, ConnectStepFailures) {
  struct Case {
    Mode mode;
    std::string greeting;
    std::string error_start;
  } cases[] = {
      {Mode::PlainText, kGreeting, "TLS handshake failed: "},
      {Mode::SilentAfterAccept, "", "TLS handshake failed: timed out after 700 ms waiting for the server"},
      {Mode::Tls, "", "timed out after 700 ms waiting for the server"},  // TLS, then no greeting
      {Mode::Tls, "HTTP/1.1 400 Bad Request\r\n", "unexpected greeting: HTTP/1.1 400 Bad Request"},
      {Mode::Tls, "* BYE too many connections\r\n", "server refused the connection: too many connections"},
  };
  for (const Case& c : cases) {
    FakeImapServer server(*pki, c.mode, c.greeting, answering({}));
    const auto start = std::chrono::steady_clock::now();
    auto result = mail::imap_fetch_emails(fetch_from(server), options());
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(result.ok());
    // Rebuilt for each case from the live port, since each FakeImapServer listens on a port of its
    // own.
    const std::string prefix = "连接 127.0.0.1:" + std::to_string(server.port()) + " 失败: ";
    EXPECT_TRUE(result.error().starts_with(prefix + c.error_start)) << result.error();
    EXPECT_LT(took, std::chrono::seconds(3));
  }
}

// The user name holds a quote and a backslash, so it is sent as a quoted string with both escaped;
// the password holds CR LF, so it goes as a literal, which the scripted server records as <bytes>,
// and its "a9 DELETE INBOX" never reaches the server as a command of its own.
TEST(ImapClient, LoginQuotesOrSendsLiteralsSoNothingIsInjected) {
  FakeImapServer server(*pki, Mode::Tls, kGreeting, answering({{"UID SEARCH", [](const std::string& tag) {
                                                                   return "* SEARCH\r\n" + FakeImapServer::ok(tag);
                                                                 }}}));
  auto request = fetch_from(server);
  request.username = "a\"b\\c";
  request.password = "密码\r\na9 DELETE INBOX";
  auto result = mail::imap_fetch_emails(request, options());
  ASSERT_TRUE(result.ok()) << result.error();
  // The LOGIN answer names no capabilities, so they are asked for before SELECT.
  auto commands = server.commands();
  // Exactly five: LOGIN, CAPABILITY, SELECT, UID SEARCH, LOGOUT; a sixth would mean the injected
  // text ran as a command, or that a FETCH followed the empty search.
  ASSERT_EQ(commands.size(), 5u) << ::testing::PrintToString(commands);
  EXPECT_EQ(commands[0], "LOGIN \"a\\\"b\\\\c\" <密码\r\na9 DELETE INBOX>");
  EXPECT_EQ(commands[1], "CAPABILITY");
  EXPECT_EQ(commands[2], "SELECT \"INBOX\"");
  EXPECT_TRUE(commands[3].starts_with("UID SEARCH SINCE "));  // an empty search sends no FETCH
  EXPECT_EQ(commands[4], "LOGOUT");
  // An empty search gives an empty JSON array, not an error.
  EXPECT_EQ(*result, json::Value(json::Array{}));
}

// Each case answers one step with NO; the error is that step's label followed by the server's text
// with its response code kept, and no LOGOUT is sent after any failure, the failed LOGIN included.
TEST(ImapClient, FailuresAfterLoginSendNoLogoutAndAFailedLogoutChangesNothing) {
  struct Case {
    std::string failing;  // the command answered NO
    std::string error;
  } cases[] = {
      {"LOGIN", "登录失败: [AUTHENTICATIONFAILED] wrong"},
      {"SELECT", "选择收件箱失败: [AUTHENTICATIONFAILED] wrong"},
      {"UID SEARCH", "搜索邮件失败: [AUTHENTICATIONFAILED] wrong"},
      {"UID FETCH", "获取邮件失败: [AUTHENTICATIONFAILED] wrong"},
  };
  for (const Case& c : cases) {
    FakeImapServer server(*pki, Mode::Tls, kGreeting,
                          answering({{c.failing, [](const std::string& tag) { return tag + " NO [AUTHENTICATIONFAILED] wrong\r\n"; }},
                                     {"UID SEARCH", [](const std::string& tag) { return "* SEARCH 1\r\n" + FakeImapServer::ok(tag); }}}));
    auto result = mail::imap_fetch_emails(fetch_from(server), options());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
    // Streaming c.failing names the failing case when the expectation breaks.
    EXPECT_FALSE(sent(server.commands(), "LOGOUT")) << c.failing;
  }

  // The LOGOUT answer "<close>" has the server drop the connection instead of answering OK; the
  // fetch must still succeed with its one message.
  FakeImapServer server(*pki, Mode::Tls, kGreeting,
                        answering({{"UID SEARCH", [](const std::string& tag) { return "* SEARCH 4\r\n" + FakeImapServer::ok(tag); }},
                                   {"UID FETCH", [](const std::string& tag) {
                                      return "* 1 FETCH (UID 4 BODY[] " + literal(kInvoice) + ")\r\n" + FakeImapServer::ok(tag);
                                    }},
                                   {"LOGOUT", [](const std::string&) { return std::string("<close>"); }}}));
  auto result = mail::imap_fetch_emails(fetch_from(server), options());
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->as_array().size(), 1u);
}

TEST(ImapClient, FetchAnswersInAnyShape) {
  // Untagged data before the tagged answer, a flag update without message data, a
  // response without UID, items in any order, and one message that does not qualify.
  const std::string answer =
      "* OK still here\r\n"
      "* 1 FETCH (FLAGS (\\Seen))\r\n"
      "* 2 FETCH (BODY[] " + literal(kInvoice) + ")\r\n"
      "* 3 FETCH (FLAGS (\\Seen) BODY[] " + literal("Subject: nothing\r\n\r\nbody") + " UID 8)\r\n"
      "* 4 FETCH (BODY[HEADER.FIELDS (FROM)] NIL RFC822 " + literal(kInvoice) + " UID 9)\r\n";
  // Taken from answering(), every command but these two gets a plain OK, so the flow runs LOGIN,
  // SELECT, SEARCH, FETCH and LOGOUT.
  FakeImapServer server(*pki, Mode::Tls, kGreeting,
                        answering({{"UID SEARCH", [](const std::string& tag) { return "* SEARCH 7 8 9\r\n" + FakeImapServer::ok(tag); }},
                                   {"UID FETCH", [&](const std::string& tag) { return answer + FakeImapServer::ok(tag); }}}));
  auto result = mail::imap_fetch_emails(fetch_from(server), options());
  ASSERT_TRUE(result.ok()) << result.error();
  std::vector<std::int64_t> uids;
  for (const auto& e : result->as_array()) uids.push_back(e.find("uid")->as_int());
  // Traced through the answer: the "* OK" and message 1's FLAGS-only update yield nothing; message
  // 2 has no UID and is listed with 0; message 3 (UID 8) has no attachment and does not qualify;
  // message 4 sends its body as RFC822 with UID last and is listed as 9.
  EXPECT_EQ(uids, (std::vector<std::int64_t>{0, 9}));
  // The three UIDs from SEARCH go out comma-joined in one UID FETCH, and BODY.PEEK[] leaves the
  // messages' \Seen flag unset.
  EXPECT_TRUE(sent(server.commands(), "UID FETCH 7,8,9 BODY.PEEK[]"));
}

// Each answer breaks the fetch step in its own way: a literal that promises 100 bytes and is cut
// off, a line that is no response, a BYE then close, an unrequested continuation, and a length of
// 20 nines, which exceeds the 64-bit maximum of about 1.8e19 and must be refused rather than
// overflow.
TEST(ImapClient, BrokenAnswersFailTheirStep) {
  struct Case {
    std::string fetch_answer;
    std::string error_start;
  } cases[] = {
      {"* 1 FETCH (UID 4 BODY[] {100}\r\nonly a few bytes<close>", "获取邮件失败: connection closed by the server in the middle"},
      {"garbage\r\n", "获取邮件失败: unexpected server response: garbage"},
      {"* BYE shutting down\r\n<close>", "获取邮件失败: connection closed by the server: shutting down"},
      {"+ more?\r\n", "获取邮件失败: unexpected continuation request"},
      {"* 1 FETCH (BODY[] {99999999999999999999}\r\n", "获取邮件失败: literal too large"},
  };
  for (const Case& c : cases) {
    FakeImapServer server(*pki, Mode::Tls, kGreeting,
                          answering({{"UID SEARCH", [](const std::string& tag) { return "* SEARCH 4\r\n" + FakeImapServer::ok(tag); }},
                                     {"UID FETCH", [&](const std::string&) { return c.fetch_answer; }}}));
    auto result = mail::imap_fetch_emails(fetch_from(server), options());
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().starts_with(c.error_start)) << result.error();
  }
}

TEST(ImapClient, IdentifiesItselfOnlyToServersOfferingId) {
  // Where the capabilities come from: the LOGIN answer, or, when it names none (as 163's
  // does, after a greeting without them), a CAPABILITY command.
  struct Case {
    std::string login_code;     // response code of the LOGIN answer
    std::string capabilities;   // the answer to CAPABILITY
    bool identifies;
  } cases[] = {
      {"[CAPABILITY IMAP4rev1 ID] ", "", true},
      {"[CAPABILITY IMAP4rev1] ", "* CAPABILITY IMAP4rev1 ID\r\n", false},
      {"", "* CAPABILITY IMAP4rev1 ID\r\n", true},
      {"", "* CAPABILITY IMAP4rev1\r\n", false},
  };
  for (const Case& c : cases) {
    bool identified = false;
    // This greeting carries no capabilities, so only the LOGIN answer or the CAPABILITY command
    // can supply them.
    FakeImapServer server(
        *pki, Mode::Tls, "* OK ready\r\n", [&](const std::string& tag, const std::string& command) -> std::string {
          if (command.starts_with("LOGIN")) return tag + " OK " + c.login_code + "Logged in\r\n";
          if (command == "CAPABILITY") return c.capabilities + FakeImapServer::ok(tag);
          if (command.starts_with("ID ")) {
            identified = true;
            return "* ID (\"name\" \"fake\")\r\n" + FakeImapServer::ok(tag);
          }
          // When ID is expected but was not sent, SELECT is refused, so a client that skipped ID
          // fails the ASSERT below as well as the ID check.
          if (command.starts_with("SELECT") && c.identifies && !identified) return tag + " NO Unsafe Login\r\n";
          if (command.starts_with("UID SEARCH")) return "* SEARCH\r\n" + FakeImapServer::ok(tag);
          return FakeImapServer::ok(tag);
        });
    auto result = mail::imap_fetch_emails(fetch_from(server), options());
    ASSERT_TRUE(result.ok()) << result.error();
    auto commands = server.commands();
    // In the second case the LOGIN code lists capabilities without ID, so ID is not sent even
    // though the CAPABILITY answer would have offered it: a capability list in the LOGIN answer is
    // used as the whole list.
    EXPECT_EQ(sent(commands, "ID (\"name\" \"Tavli-VAT\" \"version\" \"0.1.0\")"), c.identifies)
        << ::testing::PrintToString(commands);
    // CAPABILITY goes out exactly when the LOGIN answer carried no response code.
    EXPECT_EQ(sent(commands, "CAPABILITY"), c.login_code.empty()) << ::testing::PrintToString(commands);
  }
}

// The answer holds two messages with UID 12 first; the client must pick the one whose UID equals
// the request's 40, and the saved name joins the fifth and sixth fields with the part's file name:
// 40, 2 and a.pdf give "40-2_a.pdf".
TEST(ImapClient, DownloadTakesTheResponseOfItsUid) {
  const std::string other = simple_message("x", "Content-Type: application/pdf; name=\"other.pdf\"\r\n", "JVBERi1C");
  FakeImapServer server(*pki, Mode::Tls, kGreeting,
                        answering({{"UID FETCH", [&](const std::string& tag) {
                          return "* 3 FETCH (UID 12 BODY[] " + literal(other) + ")\r\n* 4 FETCH (UID 40 BODY[] " +
                                 literal(kInvoice) + ")\r\n" + FakeImapServer::ok(tag);
                        }}}));
  const shell::AppContext app("com.tavlivat.fake");
  auto saved = mail::imap_download_attachment(
      {"127.0.0.1", static_cast<std::uint16_t>(server.port()), "u", "p", 40, 2}, app, options());
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_TRUE(saved->ends_with("/attachments/40-2_a.pdf")) << *saved;

  // A response for UID 40 with no body: the message was found but cannot be parsed, which is a
  // different error from not found.
  FakeImapServer empty(*pki, Mode::Tls, kGreeting,
                       answering({{"UID FETCH", [&](const std::string& tag) {
                         return "* 4 FETCH (UID 40)\r\n" + FakeImapServer::ok(tag);
                       }}}));
  saved = mail::imap_download_attachment({"127.0.0.1", static_cast<std::uint16_t>(empty.port()), "u", "p", 40, 0},
                                         app, options());
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "解析邮件失败");

  // Only another message's flag update: this message is gone.
  FakeImapServer gone(*pki, Mode::Tls, kGreeting,
                      answering({{"UID FETCH", [&](const std::string& tag) {
                        return "* 3 FETCH (UID 12 FLAGS (\\Seen))\r\n" + FakeImapServer::ok(tag);
                      }}}));
  saved = mail::imap_download_attachment({"127.0.0.1", static_cast<std::uint16_t>(gone.port()), "u", "p", 40, 0},
                                         app, options());
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "邮件未找到");
}

// A message served with LF line ends exactly as stored (a real server sends CRLF, as in
// the Dovecot tests): its uuencoded invoice is listed with its size and saved whole.
TEST(ImapClient, AUuencodedInvoiceUnderLfLineEndsIsSavedWhole) {
  const std::string raw = uuencoded_invoice("uuencode", "\n");
  // No CR anywhere in the literal, so the client cannot lean on CRLF to find lines or the
  // uuencoded block.
  ASSERT_EQ(raw.find('\r'), std::string::npos);
  FakeImapServer server(*pki, Mode::Tls, kGreeting,
                        answering({{"UID SEARCH", [](const std::string& tag) { return "* SEARCH 5\r\n" + FakeImapServer::ok(tag); }},
                                   {"UID FETCH", [&](const std::string& tag) {
                                      return "* 1 FETCH (UID 5 BODY[] " + literal(raw) + ")\r\n" + FakeImapServer::ok(tag);
                                    }}}));
  auto found = mail::imap_fetch_emails(fetch_from(server), options());
  ASSERT_TRUE(found.ok()) << found.error();
  ASSERT_EQ(found->as_array().size(), 1u);
  const json::Value& listed = found->as_array()[0].find("attachments")->as_array().at(0);
  EXPECT_EQ(listed.find("index")->as_int(), 2);
  EXPECT_EQ(listed.find("size")->as_int(), 120016);

  // The same server takes a second connection; its script answers every UID FETCH with UID 5, and
  // part 2 is the index the listing reported.
  auto saved = mail::imap_download_attachment({"127.0.0.1", static_cast<std::uint16_t>(server.port()), "u", "p", 5, 2},
                                              shell::AppContext("com.tavlivat.fake"), options());
  ASSERT_TRUE(saved.ok()) << saved.error();
  std::ifstream in(*saved, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Compared with == so a mismatch prints only the size, not the binary file.
  EXPECT_TRUE(bytes == uuencoded_invoice_bytes()) << bytes.size() << " bytes";
}

// A server that echoes what it was sent: the password never reaches an error text, in
// whatever form it was sent (quoted with escapes, or as a literal) and however the text is
// cut to length.
TEST(ImapClient, NoErrorTextCarriesThePassword) {
  struct Case {
    std::string password;
    std::string failing;  // the command whose answer echoes the LOGIN line
    // Gets the tag and the LOGIN line recorded so far, so each answer can echo exactly what the
    // client sent.
    std::function<std::string(const std::string& tag, const std::string& login)> answer;
    std::string error_start;
  } cases[] = {
      {"S3cret-pw", "LOGIN", [](auto& tag, auto& login) { return tag + " NO [AUTHENTICATIONFAILED] " + login + "\r\n"; },
       "登录失败: [AUTHENTICATIONFAILED] LOGIN \"user\" \"***\""},
      {"p\"w\\d", "LOGIN", [](auto& tag, auto& login) { return tag + " BAD " + login + "\r\n"; },
       "登录失败: LOGIN \"user\" \"***\""},
      {"密码 pw", "LOGIN", [](auto& tag, auto& login) { return tag + " NO " + login + "\r\n"; },
       "登录失败: LOGIN \"user\" <***>"},
      {"S3cret-pw", "LOGIN", [](auto&, auto& login) { return "* BYE " + login + "\r\n<close>"; },
       "登录失败: connection closed by the server: LOGIN \"user\" \"***\""},
      // Cut to 120 bytes by the excerpt: the password is blanked out before the cut.
      {"S3cret-pw-long", "LOGIN",
       [](auto&, auto& login) { return "garbage " + std::string(95, 'x') + login + "\r\n"; },
       "登录失败: unexpected server response: garbage xxx"},
      {"S3cret-pw", "SELECT", [](auto& tag, auto& login) { return tag + " NO echo " + login + "\r\n"; },
       "选择收件箱失败: echo LOGIN \"user\" \"***\""},
  };
  for (const Case& c : cases) {
    std::string login_line;
    FakeImapServer server(*pki, Mode::Tls, kGreeting, [&](const std::string& tag, const std::string& command) {
      // Recorded before the failing check, so the LOGIN case's own answer can echo the line it is
      // answering.
      if (command.starts_with("LOGIN")) login_line = command;
      if (command.starts_with(c.failing)) return c.answer(tag, login_line);
      return FakeImapServer::ok(tag);
    });
    auto request = fetch_from(server);
    request.password = c.password;
    auto result = mail::imap_fetch_emails(request, options());
    ASSERT_FALSE(result.ok()) << c.password;
    EXPECT_TRUE(result.error().starts_with(c.error_start)) << result.error();
    // Only the first four bytes are looked for, since a cut excerpt may keep just a head of the
    // password; the next check looks for the escaped form p\"w as it was sent.
    EXPECT_EQ(result.error().find(c.password.substr(0, 4)), std::string::npos) << result.error();
    EXPECT_EQ(result.error().find("p\\\"w"), std::string::npos) << result.error();

    // The download path over the same script must also keep the password out of its error,
    // whatever that error text is.
    auto down = mail::imap_download_attachment(
        {"127.0.0.1", static_cast<std::uint16_t>(server.port()), "user", c.password, 1, 0},
        shell::AppContext("com.tavlivat.fake"), options());
    ASSERT_FALSE(down.ok());
    EXPECT_EQ(down.error().find(c.password.substr(0, 4)), std::string::npos) << down.error();
  }
}

// A server that echoes the LOGIN line as sent (a literal as "{n}" and its bytes) after
// words of its own: every password is masked where it stands as itself, and the server's
// words stay whole, also when the password is a piece of them.
TEST(ImapClient, EchoedPasswordsAreMaskedAndTheServersWordsStay) {
  // These words contain "a", "OK" and "Auth" inside longer words, so the short passwords below
  // appear in them; masking must touch only the echoed password and leave these words exactly as
  // written.
  const std::string words = "[AUTHENTICATIONFAILED] Authentication failed. BOOKED, OKAY? a1 ";
  struct Case {
    std::string password;
    std::string echo;  // the echoed LOGIN line as the error shows it
  } cases[] = {
      {"a", "LOGIN \"user\" \"***\""},
      {"OK", "LOGIN \"user\" \"***\""},
      {"Auth", "LOGIN \"user\" \"***\""},
      {"qwertyuiopasdfgh", "LOGIN \"user\" \"***\""},  // a 16-letter authorisation code
      {"p\"w\\d", "LOGIN \"user\" \"***\""},
      {"密码 pw", "LOGIN \"user\" ***"},  // a literal
      {"ab\ncd", "LOGIN \"user\" *** ***"},  // a literal whose echo ends with its first line
  };
  for (const Case& c : cases) {
    FakeImapServer server(*pki, Mode::Tls, kGreeting, [&](const std::string& tag, const std::string& command) {
      if (!command.starts_with("LOGIN")) return FakeImapServer::ok(tag);
      std::string as_sent = command;  // the scripted server shows a literal as <bytes>
      // The script shows a literal as <bytes>; this rewrites it as "{n} bytes", the way a server
      // echoing its input would, so "密码 pw" (6 + 1 + 2 = 9 bytes) becomes "{9} 密码 pw", which the
      // client masks to a single "***".
      if (const std::size_t at = as_sent.find("<" + c.password + ">"); at != std::string::npos) {
        as_sent.replace(at, c.password.size() + 2, "{" + std::to_string(c.password.size()) + "} " + c.password);
      }
      return tag + " NO " + words + as_sent + "\r\n";
    });
    auto request = fetch_from(server);
    request.password = c.password;
    auto result = mail::imap_fetch_emails(request, options());
    ASSERT_FALSE(result.ok()) << c.password;
    // Exact equality proves the server's words are unchanged around the masked echo.
    EXPECT_EQ(result.error(), "登录失败: " + words + c.echo) << c.password;
  }
}

// A server that answers in Chinese with the password right beside its words: the
// password is hidden, and the server's words stay as it wrote them.
TEST(ImapClient, PasswordsBesideChineseTextAreMasked) {
  // Full-width punctuation, corner and curly quotes, full-width brackets, a bare neighbour and
  // U+3000 ideographic spaces, so no ASCII blank separates the password from the server's words.
  const std::string shapes[] = {"登录失败：{}。", "密码「{}」错误", "密码“{}”无效", "（{}）不正确", "密码{}错误",
                                "用户\u3000{}\u3000无效"};
  // Each literal is copied into a std::string; "Ab3" checks that a short password is masked too.
  for (const std::string password : {"secret8", "Ab3"}) {
    for (const std::string& shape : shapes) {
      auto with = [&](const std::string& word) {
        std::string text = shape;
        // Only the first "{}" is replaced; each shape holds just one.
        return text.replace(text.find("{}"), 2, word);
      };
      FakeImapServer server(*pki, Mode::Tls, kGreeting, [&](const std::string& tag, const std::string& command) {
        if (!command.starts_with("LOGIN")) return FakeImapServer::ok(tag);
        return tag + " NO " + with(password) + "\r\n";
      });
      auto request = fetch_from(server);
      request.password = password;
      auto result = mail::imap_fetch_emails(request, options());
      ASSERT_FALSE(result.ok());
      // The expected text is the same shape with "***" where the password stood.
      EXPECT_EQ(result.error(), "登录失败: " + with("***")) << password << " in " << shape;
    }
  }
}
