// The parts of the mailbox import that need no server: response framing and reading,
// the MIME walk, the search rules and the saved file's name.
#include <gtest/gtest.h>

#include <glib.h>

#include <regex>

#include "seed_messages.h"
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
    EXPECT_EQ(fetch->message, literal);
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
    std::optional<std::string> message;
  } cases[] = {
      {"* 1 FETCH (UID 12 BODY[] \"m\")", 12, "m"},
      {"* 1 FETCH (BODY[] NIL UID 3 FLAGS (\\Recent))", 3, std::nullopt},
      {"* 1 FETCH (BODY[HEADER] \"h\" UID 5)", 5, std::nullopt},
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
    EXPECT_EQ(data->message, c.message) << c.text;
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
      // The whole header as one encoded word, address included; an encoded quoted name.
      {"From: =?GBK?B?1cXI/SA8emhhbmdAeC5jbj4=?=\r\n", "zhang@x.cn", ""},
      {"From: =?utf-8?B?5byg5LiJIDx6aGFuZ0B4LmNuPg==?=\r\n", "zhang@x.cn", ""},
      {"From: \"=?GBK?B?t6LGsQ==?= =?GBK?B?zajWqg==?=\" <notice@x.cn>\r\n", "notice@x.cn", ""},
      {"From: =?GBK?B?t6LGsQ==?= <notice@x.cn>\r\n", "notice@x.cn", ""},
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

TEST(MimeMessage, SubjectAndNamesDecodedWhole) {
  auto m = MimeMessage::parse(
      "Subject: =?GBK?B?tefX07eixrE=?=\r\n =?GBK?B?zajWqg==?=\r\n"
      "Content-Type: multipart/mixed; boundary=X\r\n\r\n"
      "--X\r\nContent-Type: application/octet-stream; name=\"=?GBK?B?t6LGsQ==?= =?GBK?B?LnBkZg==?=\"\r\n\r\nx\r\n"
      "--X\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename*=UTF-8''nul%00.pdf\r\n\r\nx\r\n"
      "--X--\r\n");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->subject(), "电子发票通知");
  EXPECT_EQ(m->part_filename(1), "发票.pdf");
  EXPECT_EQ(m->part_filename(2), "nul.pdf");
  auto accepted = accepted_attachments(*m);
  ASSERT_EQ(accepted.size(), 2u);  // the octet-stream part by its name's .pdf
  EXPECT_EQ(accepted[0].content_type, "application/octet-stream");
  EXPECT_FALSE(MimeMessage::parse("From: a@b.cn\r\n\r\nbody")->subject());
}

TEST(MimeMessage, AnAttachedMessageIsItsOwnBytes) {
  const std::string inner =
      "From: x@y.cn\r\nSubject: inner\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"I\"\r\n\r\n"
      "--I\r\nContent-Type: application/pdf; name=\"inner.pdf\"\r\n\r\n%PDF\r\n--I--\r\n";
  auto m = MimeMessage::parse(
      "Subject: fwd\r\nContent-Type: multipart/mixed; boundary=\"O\"\r\n\r\n"
      "--O\r\nContent-Type: message/rfc822\r\n\r\n" + inner +
      "\r\n--O\r\nContent-Type: message/rfc822; name=\"b64.eml\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
      "U3ViamVjdDogeA0KDQpib2R5DQo=\r\n--O--\r\n");
  ASSERT_TRUE(m);
  ASSERT_EQ(m->part_count(), 3u);  // the inner message's parts are not listed
  EXPECT_EQ(m->part_media_text(1), "message/rfc822");
  EXPECT_EQ(m->part_contents(1).value(), inner);  // CRLF kept, nothing re-serialised
  EXPECT_EQ(m->part_contents(2).value(), "Subject: x\r\n\r\nbody\r\n");
  EXPECT_EQ(m->part_filename(2), "b64.eml");
}

// The part before a boundary line that ends the data is its content, whatever line end
// the data stops with.
TEST(MimeMessage, APartBeforeAnUnendedClosingBoundaryKeepsNoStrayCarriageReturn) {
  const std::string head =
      "Subject: x\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nfirst\r\n"
      "--b\r\nContent-Type: application/pdf; name=a.pdf\r\n\r\n";
  struct Case {
    std::string tail;
    std::string contents;
  } cases[] = {
      {"this is the data\r\n--b--", "this is the data"},
      {"this is the data\r\n\r\n--b--", "this is the data\r\n"},
      {"this is the data\r\n--b-- \t", "this is the data"},
      {"this is the data\r\n--b", "this is the data"},
      {"this is the data\n--b--", "this is the data"},
      {"this is the data\r\n--b--\r\n", "this is the data"},
      {"this is the data\r\n--other--", "this is the data\r\n--other--"},  // no boundary: the data as it is
      {"this is the data\r", "this is the data\r"},
  };
  for (const Case& c : cases) {
    auto m = MimeMessage::parse(head + c.tail);
    ASSERT_TRUE(m);
    ASSERT_GE(m->part_count(), 3u) << c.tail;
    EXPECT_EQ(m->part_contents(2).value(), c.contents) << c.tail;
  }
}

// A uuencoded part through the MIME walk, under each name of the encoding and either
// line end: the same bytes in the download and in the size the search lists; a body cut
// before its end line fails and is listed as 0 bytes.
TEST(MimeMessage, UuencodedPartsDecodeWholeOrNotAtAll) {
  const std::string pdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  auto message = [](const std::string& eol, const std::string& part) {
    std::string raw = "Subject: x\nContent-Type: multipart/mixed; boundary=X\n\n--X\n" + part + "\n--X--\n";
    for (std::size_t at = 0; (at = raw.find('\n', at)) != std::string::npos; at += eol.size()) raw.replace(at, 1, eol);
    return raw;
  };
  for (const std::string eol : {"\r\n", "\n"}) {
    for (const char* encoding : {"x-uuencode", "uuencode", "X-UUE"}) {
      auto m = MimeMessage::parse(message(eol, "Content-Type: application/pdf; name=a.pdf\nContent-Transfer-Encoding: " +
                                                   std::string(encoding) + "\n\nbegin 644 a.pdf\n/)5!$1BTQ+C<*)>+CS],*\n`\nend"));
      ASSERT_TRUE(m);
      auto contents = m->part_contents(1);
      ASSERT_TRUE(contents.ok()) << encoding << ": " << contents.error();
      EXPECT_EQ(*contents, pdf) << encoding;
      auto accepted = accepted_attachments(*m);
      ASSERT_EQ(accepted.size(), 1u);
      EXPECT_EQ(accepted[0].size, pdf.size()) << encoding;
    }
    // A text part: the decoded bytes, then its charset to UTF-8.
    auto text = MimeMessage::parse(message(eol, "Content-Type: text/plain; charset=gbk\n"
                                                "Content-Transfer-Encoding: x-uuencode\n\nbegin 644 t\n$MZ+&L0``\n`\nend"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->part_contents(1).value(), "发票");
    EXPECT_EQ(text->part_size(1).value(), 6u);
    // The size converts the bytes a piece at a time: here characters straddle the pieces' ends.
    std::string utf8 = "x";
    for (int i = 0; i < 20000; ++i) utf8 += "发票";
    const std::string body = mailtest::uuencode(mailtest::encode_as(utf8, "GBK"), "t.pdf", "\n");
    auto long_text = MimeMessage::parse(message(
        eol, "Content-Type: text/plain; charset=gbk; name=t.pdf\nContent-Transfer-Encoding: x-uuencode\n\n" + body));
    ASSERT_TRUE(long_text);
    EXPECT_TRUE(long_text->part_contents(1).value() == utf8);
    EXPECT_EQ(long_text->part_size(1).value(), utf8.size());

    auto cut = MimeMessage::parse(message(eol, "Content-Type: application/pdf; name=a.pdf\n"
                                               "Content-Transfer-Encoding: x-uuencode\n\nbegin 644 a.pdf\n/)5!$1BTQ+C<*)>+CS],*"));
    ASSERT_TRUE(cut);
    auto contents = cut->part_contents(1);
    ASSERT_FALSE(contents.ok());
    EXPECT_EQ(contents.error(), "the uuencoded data has no \"end\" line");
    ASSERT_FALSE(cut->part_size(1).ok());
    EXPECT_EQ(cut->part_size(1).error(), contents.error());
    auto accepted = accepted_attachments(*cut);
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted[0].size, 0u);
  }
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
      {std::string("a\x01" "b\tc\x7F.pdf\0", 11), "7-2_abc.pdf"},  // control characters dropped
      {std::string("\0\x1F", 2), "7-2_attachment_2"},
  };
  for (const Case& c : cases) EXPECT_EQ(attachment_file_name(7, 2, c.name), c.file);
}

TEST(SavedFileName, LongNamesAreShortenedAtACharacterKeepingTheExtension) {
  std::string hundred;
  for (int i = 0; i < 50; ++i) hundred += "发票";
  const std::string prefix = "4294967295-18446744073709551615_";  // the longest prefix
  struct Case {
    std::string name;
    std::string ending;
  } cases[] = {
      {hundred + ".pdf", ".pdf"},
      {hundred + ".jpeg", ".jpeg"},
      {"x" + hundred + ".PDF", ".PDF"},    // one more byte: the cut moves by a character
      {"xx" + hundred + ".pdf", ".pdf"},
      {hundred, ""},                         // no extension: cut at a character
      {"a." + hundred, ""},                  // a "." too far back is no extension
  };
  for (const Case& c : cases) {
    for (std::uint64_t index : {std::uint64_t{2}, UINT64_MAX}) {
      const std::uint32_t uid = index == 2 ? 7 : 4294967295u;
      const std::string file = attachment_file_name(uid, index, c.name);
      EXPECT_LE(file.size(), 255u) << c.name;
      EXPECT_GE(file.size(), 252u) << c.name;  // no more than one character lost beyond the limit
      EXPECT_TRUE(file.ends_with(c.ending)) << file;
      EXPECT_TRUE(g_utf8_validate(file.data(), static_cast<gssize>(file.size()), nullptr)) << file;
      const std::string start = index == 2 ? "7-2_" : prefix;
      EXPECT_TRUE(file.starts_with(start + c.name.substr(0, 30))) << file;
    }
  }
  EXPECT_EQ(attachment_file_name(7, 2, hundred.substr(0, 150) + ".pdf"), "7-2_" + hundred.substr(0, 150) + ".pdf");
}
