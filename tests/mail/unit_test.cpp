// The parts of the mailbox import that need no server: response framing and reading,
// the MIME walk, the search rules and the saved file's name.
#include <gtest/gtest.h>

#include <glib.h>

#include <regex>

#include "src/mail/commands.h"
#include "src/mail/imap_response.h"
#include "src/mail/mime_message.h"
#include "src/mail/search_rules.h"

using namespace mail;

namespace {

std::vector<Frame> frames_of(std::string_view bytes, std::size_t chunk) {
  ResponseReader reader;
  std::vector<Frame> out;
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    reader.feed(bytes.substr(at, chunk));
    for (;;) {
      auto next = reader.next();
      EXPECT_TRUE(next.ok()) << next.error();
      if (!next.ok() || !*next) break;
      out.push_back(std::move(**next));
    }
  }
  return out;
}

}  // namespace

TEST(ResponseReader, CutsResponsesAndReadsLiteralsExactly) {
  const std::string literal = "line one\r\n{3}\r\n* not a response\r\n";
  const std::string stream = "* OK hi\r\n* 1 FETCH (UID 5 RFC822 {" + std::to_string(literal.size()) + "}\r\n" +
                             literal + " FLAGS (\\Seen))\r\na1 OK done\r\n";
  for (std::size_t chunk : {1u, 7u, 4096u}) {
    auto frames = frames_of(stream, chunk);
    ASSERT_EQ(frames.size(), 3u) << "chunk " << chunk;
    EXPECT_EQ(kind_of(frames[0]), ResponseKind::Untagged);
    ASSERT_EQ(frames[1].literals.size(), 1u);
    EXPECT_EQ(frames[1].literals[0], literal);
    auto fetch = parse_fetch(frames[1]);
    ASSERT_TRUE(fetch);
    EXPECT_EQ(fetch->uid, 5u);
    EXPECT_EQ(fetch->rfc822, literal);
    auto status = parse_status(frames[2]);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->tag, "a1");
    EXPECT_EQ(status->status, "OK");
  }
}

TEST(ResponseReader, RefusesEndlessLinesAndImpossibleLiterals) {
  ResponseReader reader;
  reader.feed(std::string(ResponseReader::kMaxLine + 2, 'x'));
  EXPECT_FALSE(reader.next().ok());
  ResponseReader big;
  big.feed("* 1 FETCH (RFC822 {1234567890123456789012}\r\n");
  EXPECT_FALSE(big.next().ok());
}

TEST(ResponseParsing, ReadsSearchCapabilitiesAndFetchItems) {
  auto one = [](std::string text) {
    Frame f;
    f.texts.push_back(std::move(text));
    return f;
  };
  EXPECT_EQ(parse_search(one("* SEARCH 3 10 7 (MODSEQ 9)")), (std::vector<std::uint32_t>{3, 10, 7}));
  EXPECT_EQ(parse_search(one("* SEARCH")), std::vector<std::uint32_t>{});
  EXPECT_FALSE(parse_search(one("* SEARCHING 1")));
  EXPECT_EQ(parse_capabilities(one("a1 OK [CAPABILITY IMAP4rev1 id LITERAL+] Logged in")),
            (std::vector<std::string>{"IMAP4REV1", "ID", "LITERAL+"}));
  EXPECT_EQ(parse_capabilities(one("* CAPABILITY IMAP4rev1 ID")), (std::vector<std::string>{"IMAP4REV1", "ID"}));
  EXPECT_FALSE(parse_capabilities(one("* OK ready")));

  struct Case {
    std::string text;
    std::optional<std::uint32_t> uid;
    std::optional<std::string> rfc822;
  } cases[] = {
      {"* 1 FETCH (UID 12 RFC822 \"a \\\"q\\\" b\")", 12, "a \"q\" b"},
      {"* 1 FETCH (RFC822 NIL UID 3)", 3, std::nullopt},
      {"* 1 FETCH (FLAGS (\\Seen \\Answered) BODY[HEADER.FIELDS (FROM TO)] \"x\" UID 4)", 4, std::nullopt},
      {"* 1 FETCH (UID 99999999999 RFC822 \"x\")", std::nullopt, "x"},
      {"* 1 FETCH (UID", std::nullopt, std::nullopt},
      {"* 1 FETCH garbage", std::nullopt, std::nullopt},
  };
  for (Case& c : cases) {
    Frame f = one(c.text);
    auto data = parse_fetch(f);
    ASSERT_TRUE(data) << c.text;
    EXPECT_EQ(data->uid, c.uid) << c.text;
    EXPECT_EQ(data->rfc822, c.rfc822) << c.text;
  }
  Frame not_fetch = one("* 3 EXISTS");
  EXPECT_FALSE(parse_fetch(not_fetch));
}

TEST(MimeMessage, HeadersAsTheSearchReportsThem) {
  struct Case {
    std::string headers;
    std::string from;
    std::string date;
  } cases[] = {
      {"From: \"Name\" <a@b.cn>\r\nDate: Wed, 5 Mar 2025 01:02:03 +0800\r\n", "a@b.cn", "2025-03-05T01:02:03+08:00"},
      {"From: Team: x@y.cn, z@y.cn;\r\nDate: Wed, 05 Mar 2025 23:00:00 -0000\r\n", "x@y.cn", "2025-03-05T23:00:00Z"},
      {"From: Empty:;, later@y.cn\r\nDate: Sat, 1 Feb 2025 10:00:00 -0930\r\n", "later@y.cn", "2025-02-01T10:00:00-09:30"},
      {"From: Undisclosed recipients:;\r\nDate: not a date\r\n", "", ""},
      {"Subject: x\r\n", "", ""},
  };
  for (const Case& c : cases) {
    auto m = MimeMessage::parse(c.headers + "\r\nbody\r\n");
    ASSERT_TRUE(m) << c.headers;
    EXPECT_EQ(m->from_address(), c.from) << c.headers;
    EXPECT_EQ(m->date_rfc3339(), c.date) << c.headers;
  }
  EXPECT_FALSE(MimeMessage::parse(""));
}

TEST(MimeMessage, MediaTextsAndNames) {
  auto m = MimeMessage::parse(
      "Subject: s\r\nContent-Type: multipart/mixed; boundary=X\r\n\r\n"
      "--X\r\n\r\nno content type\r\n"
      "--X\r\nContent-Type: APPLICATION\r\nContent-Disposition: attachment; filename=\"d.pdf\"\r\n\r\nx\r\n"
      "--X\r\nContent-Type: Image/PNG; name=\"=?UTF-8?B?5Y+R56Wo?=.png\"\r\n\r\nx\r\n"
      "--X\r\nContent-Type: application/pdf; name=ignored.pdf\r\nContent-Disposition: attachment; filename=used.pdf\r\n\r\nx\r\n"
      "--X--\r\n");
  ASSERT_TRUE(m);
  ASSERT_EQ(m->part_count(), 5u);
  EXPECT_EQ(m->part_media_text(1), "");
  EXPECT_EQ(m->part_media_text(2), "application");
  EXPECT_EQ(m->part_media_text(3), "image/png");
  EXPECT_EQ(m->part_filename(1), std::nullopt);
  EXPECT_EQ(m->part_filename(3), "发票.png");
  EXPECT_EQ(m->part_filename(4), "used.pdf");
  // The media text "application" has no "pdf": d.pdf is accepted by its name.
  auto accepted = accepted_attachments(*m);
  ASSERT_EQ(accepted.size(), 3u);
  EXPECT_EQ(accepted[0].index, 2u);
  EXPECT_EQ(accepted[0].content_type, "application");
}

TEST(SearchRules, KeywordListAndMatching) {
  auto list = keyword_list({"HELLO", "Invoice", "", "ÄRGER", "hello", "发 票"});
  ASSERT_EQ(list.size(), 13u);
  EXPECT_EQ(list[9], "发 票");
  EXPECT_EQ(list[10], "hello");
  EXPECT_EQ(list[11], "");
  EXPECT_EQ(list[12], "ärger");

  const auto builtin = keyword_list({});
  std::vector<Attachment> named{{2, "Syntax-Guide.PDF", "application/pdf", 1}};
  EXPECT_TRUE(matches_keywords("hello", named, builtin));  // "syntax" holds "tax"
  EXPECT_TRUE(matches_keywords("你的发票", {}, builtin));
  EXPECT_FALSE(matches_keywords("发\u3000票", {}, builtin));  // only an ASCII space
  EXPECT_FALSE(matches_keywords("hello", {}, builtin));
  EXPECT_TRUE(matches_keywords("hello", {}, keyword_list({""})));
}

TEST(SearchRules, SearchDateIsLocalAndStaysInRange) {
  const std::regex form("[0-3][0-9]-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-[0-9]{4}");
  GDateTime* now = g_date_time_new_now_local();
  gchar* today = g_date_time_format(now, "%d-%b-%Y");  // C locale in tests
  g_date_time_unref(now);
  for (std::uint32_t days : {0u, 1u, 30u, 4294967295u}) {
    EXPECT_TRUE(std::regex_match(imap_search_date(days), form)) << imap_search_date(days);
  }
  EXPECT_EQ(imap_search_date(0), today);
  EXPECT_EQ(imap_search_date(4294967295u), today);
  g_free(today);
}

TEST(SavedFileName, KeepsTheLastComponentBehindUidAndIndex) {
  struct Case {
    std::optional<std::string> name;
    std::string file;
  } cases[] = {
      {"发票.pdf", "7-2_发票.pdf"},
      {"../../x.pdf", "7-2_x.pdf"},
      {"/etc/passwd", "7-2_passwd"},
      {"a\\b\\c.pdf", "7-2_c.pdf"},
      {"dir/", "7-2_attachment_2"},
      {"..", "7-2_attachment_2"},
      {".", "7-2_attachment_2"},
      {"", "7-2_attachment_2"},
      {std::nullopt, "7-2_attachment_2"},
      {"..pdf", "7-2_..pdf"},
  };
  for (const Case& c : cases) EXPECT_EQ(attachment_file_name(7, 2, c.name), c.file);
}
