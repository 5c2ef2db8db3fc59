/*
 * Builds the raw messages and encoded pieces that the mail tests feed to a fake server, using GLib
 * for base64 and charset conversion. Small encoders (base64 lines, uuencode, RFC 2047 B and Q
 * words, RFC 2231 percent escapes) feed the message builders, and the builders feed the mailbox
 * functions, each returning SeedMessage entries in mailbox order. header_shapes pairs every raw
 * message with the subject, sender, file name, type and saved name a reader should produce.
 * shapes_mailbox lists the same raw messages in the same order, so a case's place matches its
 * number. All content is fixed, and the pseudo-random attachments come from fixed seeds.
 */
#include "seed_messages.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace mailtest {

// Encodes in one GLib call, then cuts the result into 76-character lines joined by CRLF, with no
// line end after the last, so callers add their own; 100 input bytes give 136 characters, sent as
// 76, CRLF, then 60.
std::string base64(const std::string& bytes) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string one_line(encoded);
  g_free(encoded);
  std::string out;
  for (std::size_t at = 0; at < one_line.size(); at += 76) {
    if (at > 0) out += "\r\n";
    out += one_line.substr(at, 76);
  }
  return out;
}

// Converts from UTF-8 to the named charset and keeps the byte count GLib reports, so NUL bytes in
// the output survive. If GLib returns nothing (an unknown charset or a character the charset
// cannot hold), it throws, so the test fails while its messages are made instead of seeding wrong
// bytes.
std::string encode_as(const std::string& utf8, const char* charset) {
  gsize written = 0;
  gchar* converted = g_convert(utf8.data(), static_cast<gssize>(utf8.size()), charset, "UTF-8", nullptr, &written, nullptr);
  if (!converted) throw std::runtime_error(std::string("cannot write the test text in ") + charset);
  std::string out(converted, written);
  g_free(converted);
  return out;
}

// Writes a begin line, then data lines of up to 45 input bytes, each led by a length character and
// carrying every 3 bytes as 4 six-bit characters, then a backquote line and an end line. A value
// maps to value plus 32, except 0, which becomes zero so callers choose its form; a full line
// starts with 'M' (45 + 32 = 77).
std::string uuencode(const std::string& bytes, const std::string& name, const std::string& eol, char zero) {
  auto character = [zero](unsigned value) { return static_cast<char>(value ? value + 32 : zero); };
  std::string out = "begin 644 " + name + eol;
  for (std::size_t at = 0; at < bytes.size(); at += 45) {
    const std::size_t n = std::min<std::size_t>(45, bytes.size() - at);
    out += character(static_cast<unsigned>(n));
    for (std::size_t i = 0; i < n; i += 3) {
      unsigned b[3] = {0, 0, 0};
      // A last group short of 3 bytes is padded with zeros, yet all 4 characters are still
      // written, since the length character tells the reader how many bytes are real; a 1-byte
      // last line is '!' and four characters.
      for (std::size_t k = 0; k < 3 && i + k < n; ++k) b[k] = static_cast<unsigned char>(bytes[at + i + k]);
      out += character(b[0] >> 2);
      out += character(((b[0] & 3) << 4) | (b[1] >> 4));
      out += character(((b[1] & 15) << 2) | (b[2] >> 6));
      out += character(b[2] & 63);
    }
    out += eol;
  }
  // The terminator line is a backquote whatever zero is, which is the line uuencoded_invoice's cut
  // searches for.
  return out + "`" + eol + "end" + eol;
}

// Builds multipart/mixed with boundary B1: a text part at index 1 and the attachment at index 2.
// part_headers must end in CRLF because the encoding header follows at once. The body goes in as
// given, and an empty subject leaves the Subject header out.
std::string simple_message(const std::string& subject, const std::string& part_headers,
                           const std::string& base64_body) {
  return "From: Shop <shop@example.com>\r\n" + (subject.empty() ? std::string() : "Subject: " + subject + "\r\n") +
         "Date: Wed, 05 Mar 2025 10:11:12 +0800\r\n"
         "MIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=\"B1\"\r\n\r\n"
         "--B1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nPlease find it attached.\r\n"
         "--B1\r\n" + part_headers + "Content-Transfer-Encoding: base64\r\n\r\n" + base64_body + "\r\n"
         "--B1--\r\n";
}

// Cuts bytes into per_word-sized pieces and encodes each as its own B word. It joins the words
// with CRLF and a blank, which makes a folded header line. For example, 10 bytes at 4 per word
// give words of 4, 4 and 2 bytes, and a width above the input size gives one word. Pieces may end
// inside a multi-byte character.
std::string folded_words(const std::string& bytes, const std::string& charset, std::size_t per_word) {
  std::string out;
  for (std::size_t at = 0; at < bytes.size(); at += per_word) {
    if (at > 0) out += "\r\n ";
    gchar* b = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data() + at), std::min(per_word, bytes.size() - at));
    out += "=?" + charset + "?B?" + b + "?=";
    g_free(b);
  }
  return out;
}

namespace {

const std::string kPdf = "JVBERi1mYWtl";  // "%PDF-fake", 9 bytes

// Ends in CRLF so the caller's next header or blank line follows; the name goes between quotes as
// given.
std::string pdf_part(const std::string& name) {
  return "Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"" + name + "\"\r\n";
}

}  // namespace

// Each entry holds a raw message and a number, which is 0 for all but message 13; its 60 is the
// one its comment ties to the 30- and 90-day windows. The comments count messages from 1.
std::vector<SeedMessage> rules_mailbox() {
  std::vector<SeedMessage> m;
  // 1: container, text body, named PDF at index 2.
  m.push_back({simple_message("Your invoice for March", pdf_part("invoice-1.pdf"),
                              "JVBERi0xLjQgZmFrZSBpbnZvaWNlIG9uZQo="), 0});
  // 2: HTML with inline images named by Content-Type "name".
  m.push_back({"From: Tax Office <notice@tax.example>\r\nSubject: 电子发票开具通知\r\n"
               "Date: Thu, 06 Mar 2025 08:00:00 +0000\r\nMIME-Version: 1.0\r\n"
               "Content-Type: multipart/related; boundary=\"R\"\r\n\r\n"
               "--R\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p><img src=\"cid:logo\"></p>\r\n"
               "--R\r\nContent-Type: image/png; name=\"logo.png\"\r\nContent-ID: <logo>\r\n"
               "Content-Disposition: inline\r\nContent-Transfer-Encoding: base64\r\n\r\niVBORw0K\r\n"
               "--R\r\nContent-Type: image/jpeg; name=\"qr.jpg\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
               "/9j/4A==\r\n--R--\r\n", 0});
  // 3: a PDF typed application/octet-stream, accepted by its upper-case name.
  m.push_back({simple_message("Monthly statement",
                              "Content-Type: application/octet-stream; name=\"INVOICE_7.PDF\"\r\n", kPdf), 0});
  // 4: a PDF without any name: no attachment.
  m.push_back({simple_message("发票 without a name", "Content-Type: application/pdf\r\n", kPdf), 0});
  // 5: a forwarded message whose own attachment is not listed, then an outer PDF at 3.
  m.push_back({"From: Boss <boss@example.com>\r\nSubject: Fwd: 发票\r\nDate: Wed, 05 Mar 2025 10:11:12 +0800\r\n"
               "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"O\"\r\n\r\n"
               "--O\r\nContent-Type: text/plain\r\n\r\nsee below\r\n"
               "--O\r\nContent-Type: message/rfc822\r\n\r\n"
               "Subject: inner\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"I\"\r\n\r\n"
               "--I\r\nContent-Type: application/pdf; name=\"inner.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
               + kPdf + "\r\n--I--\r\n"
               "--O\r\n" + pdf_part("outer.pdf") + "Content-Transfer-Encoding: base64\r\n\r\n" + kPdf +
               "\r\n--O--\r\n", 0});
  // 6: RFC 2047 subject; the top part itself is the attachment (index 0), RFC 2231 name.
  m.push_back({"From: a@example.com\r\nSubject: =?UTF-8?B?5aKe5YC856iO5LiT55So5Y+R56Wo?=\r\n"
               "Date: Mon, 03 Mar 2025 09:00:00 +0000\r\nMIME-Version: 1.0\r\n"
               "Content-Type: application/pdf\r\n"
               "Content-Disposition: attachment; filename*=UTF-8''%E5%8F%91%E7%A5%A8.pdf\r\n"
               "Content-Transfer-Encoding: base64\r\n\r\n" + kPdf + "\r\n", 0});
  // 7: a raw GBK file name and a GBK text body.
  m.push_back({"From: b@example.com\r\nSubject: Scanned document\r\nDate: Tue, 04 Mar 2025 23:59:59 -0530\r\n"
               "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"G\"\r\n\r\n"
               "--G\r\nContent-Type: text/plain; charset=gbk\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
               "\xb7\xa2\xc6\xb1\r\n"
               "--G\r\nContent-Type: application/pdf; name=\"\xb5\xe7\xd7\xd3\xb7\xa2\xc6\xb1.pdf\"\r\n"
               "Content-Transfer-Encoding: base64\r\n\r\n" + kPdf + "\r\n--G--\r\n", 0});
  // 8: no subject at all.
  m.push_back({simple_message("", pdf_part("receipt.pdf"), kPdf), 0});
  // 9: the sender inside a group.
  {
    // Replaces the first line, the From header, up to but not including its CRLF, so the group
    // form takes its place and the rest stays unchanged.
    std::string raw = simple_message("Billing run", "Content-Type: image/png; name=\"scan.png\"\r\n", "iVBORw0K");
    raw.replace(0, raw.find("\r\n"), "From: Accounts: billing@example.com, other@example.com;");
    m.push_back({raw, 0});
  }
  // 10-12: keyword spelling.
  m.push_back({simple_message("YOUR TAX DOCUMENT", pdf_part("doc.pdf"), kPdf), 0});
  // The keyword's characters are split by one blank here and by two in the next message.
  m.push_back({simple_message("发 票 整理", pdf_part("x.pdf"), kPdf), 0});
  m.push_back({simple_message("发  票 两个空格", pdf_part("y.pdf"), kPdf), 0});
  // 13: outside 30 days, inside 90.
  m.push_back({simple_message("Old invoice", pdf_part("old.pdf"), kPdf), 60});
  // 14: no built-in keyword.
  m.push_back({simple_message("Hello", pdf_part("hello.pdf"), kPdf), 0});
  // 15: names that try to leave the folder, and a part without a name at index 3.
  m.push_back({"From: c@example.com\r\nSubject: traversal\r\nDate: Wed, 05 Mar 2025 10:11:12 +0800\r\n"
               "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"T\"\r\n\r\n"
               "--T\r\n" + pdf_part("../../x.pdf") + "\r\none\r\n"
               "--T\r\n" + pdf_part("/etc/evil.pdf") + "\r\ntwo\r\n"
               "--T\r\nContent-Type: application/pdf\r\n\r\nthree\r\n"
               "--T\r\n" + pdf_part("a\\\\b\\\\c.pdf") + "\r\nfour\r\n"
               "--T\r\n" + pdf_part("..") + "\r\nfive\r\n--T--\r\n", 0});
  // 16, 17: two different attachments with the same name.
  m.push_back({simple_message("dup A invoice", pdf_part("invoice.pdf"), "JVBERi1B"), 0});
  // Same file name as message 16 with a different body.
  m.push_back({simple_message("dup B invoice", pdf_part("invoice.pdf"), "JVBERi1C"), 0});
  return m;
}

// Makes 56 messages. The first has no attachment and "S" as its third field. Messages 2 to 56 each
// carry a PDF named after their own number, and only message 2 gets "F".
std::vector<SeedMessage> bulk_mailbox() {
  std::vector<SeedMessage> m;
  m.push_back({"From: n@example.com\r\nSubject: newsletter invoice\r\n\r\nno attachment\r\n", 0, "S"});
  for (int i = 2; i <= 56; ++i) {
    m.push_back({simple_message("invoice " + std::to_string(i), pdf_part("i" + std::to_string(i) + ".pdf"),
                                kPdf), 0, i == 2 ? "F" : ""});
  }
  return m;
}

namespace {

// Q-encodes bytes as one word: a blank becomes '_', printable ASCII other than '=', '?' and '_'
// stays, and every other byte becomes =XX in upper-case hex, so "a b?" gives "a_b=3F" inside the
// word. hex holds the three characters plus the NUL snprintf writes.
std::string q_word(const std::string& bytes, const std::string& charset) {
  std::string out = "=?" + charset + "?Q?";
  for (unsigned char c : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "=%02X", c);
    if (c == ' ') out += '_';
    else if (c < 0x80 && c != '=' && c != '?' && c != '_' && c > ' ') out += static_cast<char>(c);
    else out += hex;
  }
  return out + "?=";
}

// Escapes bytes for an RFC 2231 value: bytes of 0x80 and up, controls, the blank, and '%',
// apostrophe, ';' and the double quote become %XX, so "a b" gives "a%20b".
std::string percent(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", c);
    out += (c >= 0x80 || c < 0x21 || c == '%' || c == '\'' || c == ';' || c == '"') ? std::string(hex) : std::string(1, static_cast<char>(c));
  }
  return out;
}

// Distinct attachment bytes for each case: a PDF start, the case number, every byte value.
std::string attachment_bytes(std::size_t n) {
  std::string out = "%PDF-1.7\n% case " + std::to_string(n) + "\n";
  // Since 7 is odd, i * 7 runs through all 256 values modulo 256, so each byte value appears
  // exactly once, shifted by n; case 1 starts 1, 8, 15.
  for (int i = 0; i < 256; ++i) out.push_back(static_cast<char>((i * 7 + static_cast<int>(n)) & 0xFF));
  return out;
}

// From, Subject (raw lines, CRLF added), a text body, then the attachment at index 2.
std::string shaped_message(const std::string& from, const std::string& subject, const std::string& part_headers,
                           const std::string& bytes) {
  // From and subject go in unaltered, so encoded words and raw 8-bit bytes reach the parser as
  // built; the boundary is S and the attachment, base64 of bytes, is part 2.
  return "From: " + from + "\r\nSubject: " + subject + "\r\nDate: Wed, 05 Mar 2025 10:11:12 +0800\r\n"
         "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"S\"\r\n\r\n"
         "--S\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n请查收。\r\n"
         "--S\r\n" + part_headers + "Content-Transfer-Encoding: base64\r\n\r\n" + base64(bytes) + "\r\n--S--\r\n";
}

}  // namespace

// add numbers each case as one more than the cases already made, so the attachment bytes and the
// expected saved name follow the case's place; the third case expects "3-2_a.pdf", index 2
// matching shaped_message.
std::vector<HeaderShape> header_shapes() {
  std::vector<HeaderShape> shapes;
  const std::string shop = "shop@example.com";
  auto add = [&](std::string what, std::string from_line, std::string from, std::string subject_line,
                 std::string subject, std::string part_headers, std::string filename, std::string type,
                 bool check_saved = true) {
    HeaderShape s;
    s.what = std::move(what);
    s.bytes = attachment_bytes(shapes.size() + 1);
    s.raw = shaped_message(from_line, subject_line, part_headers, s.bytes);
    s.subject = std::move(subject);
    s.from = std::move(from);
    s.filename = std::move(filename);
    s.content_type = std::move(type);
    s.index = 2;
    // With check_saved false no saved name is set; only the 100-character name below passes false.
    if (check_saved) s.saved = std::to_string(shapes.size() + 1) + "-2_" + s.filename;
    shapes.push_back(std::move(s));
  };
  const std::string pdf = "Content-Type: application/pdf; name=\"a.pdf\"\r\n";

  // Long subjects folded into words of 4 to 9 bytes: padding "==", "=" or none falls at
  // every place, and words end inside characters. The keyword sits in the later part.
  const std::string subjects[] = {
      "关于2025年3月电子发票的通知",
      "您的增值税专用发票已开具，请查收附件中的发票文件，谢谢合作！",
      "【重要】上海某某信息科技有限公司向您开具的数电票（普通发票）已送达，请及时下载保存，发票号码24112000000012345678",
  };
  for (const std::string& subject : subjects) {
    for (std::size_t per_word : {4u, 5u, 6u, 7u, 8u, 9u}) {
      // Words are labelled gb2312 at odd widths and GBK at even ones while the bytes are always
      // GBK, so width 5 gives gb2312; three subjects by six widths make the first 18 cases.
      const std::string charset = per_word % 2 ? "gb2312" : "GBK";
      add("GBK subject in " + std::to_string(per_word) + "-byte words", "Shop <" + shop + ">", shop,
          folded_words(encode_as(subject, "GBK"), charset, per_word), subject, pdf, "a.pdf", "application/pdf");
    }
  }
  // Five-byte pieces of UTF-8 end inside three-byte characters, so the expected subject holds only
  // if the words' bytes are joined before being read as characters.
  add("a UTF-8 subject cut into 5-byte words", shop, shop, folded_words("电子发票通知：请查收", "UTF-8", 5),
      "电子发票通知：请查收", pdf, "a.pdf", "application/pdf");
  // The expected text has no blank between the two words, as RFC 2047 drops the whitespace between
  // adjacent encoded words.
  add("Q words, lower-case letters", shop, shop,
      q_word("Invoice 发票 No.42", "utf-8") + "\r\n " + q_word(encode_as("（已开具）", "GBK"), "gbk"),
      "Invoice 发票 No.42（已开具）", pdf, "a.pdf", "application/pdf");
  // Three words in GBK, UTF-8 and Big5, parted by a blank and by CRLF and a tab; width 99 keeps
  // each whole, and the expected subject joins them without gaps.
  add("mixed charsets in one header", shop, shop,
      folded_words(encode_as("电子", "GBK"), "GBK", 99) + " " + folded_words("发票", "utf-8", 99) + "\r\n\t" +
          folded_words(encode_as("通知", "BIG5"), "big5", 99),
      "电子发票通知", pdf, "a.pdf", "application/pdf");
  add("Big5 subject", shop, shop, folded_words(encode_as("電子發票 invoice", "BIG5"), "Big5", 6), "電子發票 invoice",
      pdf, "a.pdf", "application/pdf");
  add("GB18030 four-byte characters", shop, shop, folded_words(encode_as("㐀䶵发票", "GB18030"), "GB18030", 5),
      "㐀䶵发票", pdf, "a.pdf", "application/pdf");
  // No encoded words here: subject and quoted name are raw GBK bytes, and the expected values are
  // their UTF-8 forms.
  add("raw 8-bit GBK subject and name", shop, shop, encode_as("电子发票 2025", "GBK"), "电子发票 2025",
      "Content-Type: application/pdf; name=\"" + encode_as("上海某某公司电子发票.pdf", "GBK") + "\"\r\n",
      "上海某某公司电子发票.pdf", "application/pdf");
  // The name spans three RFC 2231 sections: only section 0 names the charset, section 1 is escaped
  // without one, section 2 is a plain quoted string, and they join in order.
  add("RFC 2231 name, GBK, three sections", shop, shop, "Invoice attached", "Invoice attached",
      "Content-Type: application/pdf\r\nContent-Disposition: attachment;\r\n filename*0*=gbk''" +
          percent(encode_as("2025年3月", "GBK")) + ";\r\n filename*1*=" + percent(encode_as("电子发票", "GBK")) +
          ";\r\n filename*2=\".pdf\"\r\n",
      "2025年3月电子发票.pdf", "application/pdf");
  // Section 1 comes before section 0 and the charset carries a language tag; the expected name
  // still puts section 0 first.
  add("RFC 2231 name, UTF-8 with a language, sections out of order", shop, shop, "Invoice attached",
      "Invoice attached",
      "Content-Type: image/png\r\nContent-Disposition: attachment; filename*1*=" + percent("发票.png") +
          "; filename*0*=utf-8'zh-cn'" + percent("扫描件_") + "\r\n",
      "扫描件_发票.png", "image/png");
  // The quoted name holds encoded words of four GBK bytes each, padded where needed, then one more
  // word, under an octet-stream type.
  add("a name in two padded words, octet-stream", shop, shop, "Scan", "Scan",
      "Content-Type: application/octet-stream; name=\"" + folded_words(encode_as("增值税专用发票", "GBK"), "GBK", 4) +
          " =?GBK?B?LnBkZg==?=\"\r\n",
      "增值税专用发票.pdf", "application/octet-stream");
  add("a Q-encoded name", shop, shop, "Receipt", "Receipt",
      "Content-Type: application/pdf; name=\"" + q_word("收据 发票.pdf", "UTF-8") + "\"\r\n", "收据 发票.pdf",
      "application/pdf");
  // The whole From value, display name and address alike, is one encoded word, and the expected
  // sender is the bare address.
  add("a From header encoded whole", folded_words(encode_as("张三 <zhang@example.cn>", "GBK"), "GBK", 99),
      "zhang@example.cn", folded_words(encode_as("发票", "GBK"), "GBK", 99), "发票", pdf, "a.pdf", "application/pdf");
  add("an encoded word inside a quoted display name",
      "\"" + folded_words(encode_as("上海某某公司", "GBK"), "GBK", 5) + "\" <notice@example.cn>", "notice@example.cn",
      folded_words("电子发票", "UTF-8", 99), "电子发票", pdf, "a.pdf", "application/pdf");
  // Three control bytes, NUL first, follow the escaped name, and the expected name drops them.
  add("NUL and control characters in an RFC 2231 name", shop, shop, "Invoice", "Invoice",
      "Content-Type: application/pdf\r\nContent-Disposition: attachment; filename*=UTF-8''" + percent("发票") +
          "%00%01%1F.pdf\r\n",
      "发票.pdf", "application/pdf");
  // A bad byte in a named charset costs that byte only.
  add("UTF-8 words, the last one cut short", shop, shop, "=?UTF-8?B?5Y+R56Wo6YCa55+l?= =?UTF-8?B?6A==?=",
      "发票通知\xEF\xBF\xBD", pdf, "a.pdf", "application/pdf");
  // =FC alone is not valid UTF-8; the expected text shows it as one replacement character and
  // keeps its neighbours.
  add("a Latin-1 byte in a UTF-8 Q word", shop, shop, "=?utf-8?Q?f=FCr_invoice?=", "f\xEF\xBF\xBDr invoice", pdf,
      "a.pdf", "application/pdf");
  // The escaped bytes at the front are the override named in the label; the expected name leaves
  // them out.
  add("a right-to-left override in a name", shop, shop, "Invoice", "Invoice",
      "Content-Type: application/pdf\r\nContent-Disposition: attachment; filename*=UTF-8''%E2%80%AEfdp.exe\r\n",
      "fdp.exe", "application/pdf");
  // Added like the others, then its bytes and message are rebuilt below.
  add("a part before a closing boundary with no line end", shop, shop, "Invoice", "Invoice", pdf, "a.pdf",
      "application/pdf");
  // Plain text, since this part gets no transfer encoding and its body is read as written.
  shapes.back().bytes = "%PDF-1.7\r\nthis is the data";
  shapes.back().raw = shaped_message(shop, "Invoice", pdf, "");
  // Cuts at the attachment's Content-Transfer-Encoding header, the last in the message, leaving
  // its Content-Type line with its CRLF; the added CRLF closes the header block, and the closing
  // boundary gets no line end.
  shapes.back().raw.resize(shapes.back().raw.rfind("Content-Transfer-Encoding"));
  shapes.back().raw += "\r\n" + shapes.back().bytes + "\r\n--S--";
  // Two words carry ASCII charset labels and a third an unknown one ending in =FF; the expected
  // subject reads all three as UTF-8 and shows =FF as one replacement character.
  add("the C locale's name of US-ASCII over UTF-8, csASCII, and an unknown label", shop, shop,
      "=?ANSI_X3.4-1968?Q?=E5=8F=91=E7=A5=A8?= =?csASCII?B?6YCa55+l?=\r\n =?x-unknown?Q?=E5=8F=91=E7=A5=A8=FF?=",
      "发票通知发票\xEF\xBF\xBD", pdf, "a.pdf", "application/pdf");
  std::string hundred;
  // Fifty pairs give 100 characters; escaped, these fill 900 characters of the header.
  for (int i = 0; i < 50; ++i) hundred += "发票";
  add("a name of 100 Chinese characters", shop, shop, "Invoice", "Invoice",
      "Content-Type: application/pdf\r\nContent-Disposition: attachment; filename*=UTF-8''" + percent(hundred) +
          ".pdf\r\n",
      hundred + ".pdf", "application/pdf", false);
  return shapes;
}

// Keeps header_shapes' order, so message n is case n.
std::vector<SeedMessage> shapes_mailbox() {
  std::vector<SeedMessage> m;
  for (const HeaderShape& s : header_shapes()) m.push_back({s.raw, 0});
  return m;
}

// Fills to exactly 24 MiB (25,165,824 bytes) with the top byte of a 32-bit linear congruential
// sequence; unsigned arithmetic wraps, so every run gives the same bytes.
std::string big_attachment_bytes() {
  std::string bytes = "%PDF-1.7\n";
  std::uint32_t x = 12345;
  while (bytes.size() < 24u * 1024 * 1024) {
    x = x * 1103515245u + 12345u;
    bytes.push_back(static_cast<char>(x >> 24));
  }
  return bytes;
}

std::vector<SeedMessage> big_mailbox() {
  // One message whose base64 body, in 76-character lines, is about a third larger than the bytes
  // it carries.
  return {{simple_message("大发票", "Content-Type: application/pdf; name=\"big.pdf\"\r\n", base64(big_attachment_bytes())), 0}};
}

// Stops 6 bytes short so the %%EOF line brings the total to 120016 bytes: 2667 full 45-byte
// uuencode lines and a last line of 1 byte.
std::string uuencoded_invoice_bytes() {
  std::string bytes = "%PDF-1.7\n";
  std::uint32_t x = 2025;
  while (bytes.size() < 120016 - 6) {
    x = x * 1103515245u + 12345u;
    bytes.push_back(static_cast<char>(x >> 24));
  }
  return bytes + "%%EOF\n";
}

namespace {

// Uses bare LF throughout, boundary U and the attachment as part 2; the body goes in as given and
// must end in a line end, since the closing boundary follows at once.
std::string uuencoded_message(const std::string& encoding, const std::string& body, const std::string& eol,
                              const std::string& part_type = "application/pdf; name=\"invoice.pdf\"") {
  std::string raw = "From: Shop <shop@example.com>\nSubject: uuencoded invoice\n"
                    "Date: Wed, 05 Mar 2025 10:11:12 +0800\nMIME-Version: 1.0\n"
                    "Content-Type: multipart/mixed; boundary=\"U\"\n\n"
                    "--U\nContent-Type: text/plain; charset=utf-8\n\n请查收。\n"
                    "--U\nContent-Type: " + part_type + "\n"
                    "Content-Transfer-Encoding: " + encoding + "\n\n" + body + "--U--\n";
  if (eol == "\n") return raw;
  // Swaps each LF for eol and resumes past what it inserted, so the LF inside a new CRLF is not
  // replaced again.
  for (std::size_t at = 0; (at = raw.find('\n', at)) != std::string::npos; at += eol.size()) raw.replace(at, 1, eol);
  return raw;
}

}  // namespace

std::string uuencoded_invoice(const std::string& encoding, const std::string& eol, bool cut) {
  std::string body = uuencode(uuencoded_invoice_bytes(), "invoice.pdf", "\n");
  // rfind finds the LF before the backquote terminator, since a data line starts with its length
  // character, never a backquote. Keeping one byte past that LF drops the terminator and end lines
  // and leaves the last data line whole.
  if (cut) body.resize(body.rfind("\n`\n") + 1);
  return uuencoded_message(encoding, body, eol);
}

std::string blank_stripped_invoice_bytes() {
  std::string bytes = uuencoded_invoice_bytes();
  // Ends of 45-byte lines that uuencode writes with 1, 2, 3 and at least 4 blanks.
  const std::string tails[] = {std::string("\x40", 1), std::string("\x10\0", 2), std::string("\x04\0\0", 3),
                               std::string(3, '\0')};
  for (std::size_t line = 1; line < 2000; ++line) {
    const std::string& tail = tails[line % 4];
    bytes.replace(line * 45 - tail.size(), tail.size(), tail);
  }
  bytes.replace(45 * 1000, 45, 45, '\0');  // a line of blanks only: "M" once stripped
  return bytes;
}

std::string blank_stripped_invoice_body(const std::string& eol) {
  // Passes a blank as the character for zero so zero values become blanks, then strips trailing
  // blanks from each line; a stripped line is then shorter than its length character says.
  const std::string whole = uuencode(blank_stripped_invoice_bytes(), "invoice.pdf", "\n", ' ');
  std::string body;
  for (std::size_t at = 0; at < whole.size();) {
    const std::size_t stop = whole.find('\n', at);
    std::string line = whole.substr(at, stop - at);
    line.erase(line.find_last_not_of(' ') + 1);
    body += line + eol;
    at = stop + 1;
  }
  return body;
}

// Three CRLF invoices: whole under x-uuencode, cut before its terminator under x-uue, and the
// blank-stripped body.
std::vector<SeedMessage> uuencoded_mailbox() {
  return {{uuencoded_invoice("x-uuencode", "\r\n"), 0},
          {uuencoded_invoice("x-uue", "\r\n", true), 0},
          {uuencoded_message("x-uuencode", blank_stripped_invoice_body("\n"), "\r\n"), 0}};
}

// The two middle messages carry kCraftedLines lines that each announce 45 bytes ('M' is 45 + 32)
// and hold no characters. The first is under a PDF type, the second under a text type with a PDF
// name. Plain PDF messages sit before and after them, and the reserve covers two bytes per line
// plus the terminator.
std::vector<SeedMessage> crafted_uuencoded_mailbox() {
  std::string body = "begin 644 invoice.pdf\n";
  body.reserve(body.size() + 2 * kCraftedLines + 16);
  for (std::size_t i = 0; i < kCraftedLines; ++i) body += "M\n";
  body += "`\nend\n";
  return {{simple_message("invoice one", pdf_part("one.pdf"), base64("%PDF-one")), 0},
          {uuencoded_message("x-uuencode", body, "\n"), 0},
          {uuencoded_message("x-uuencode", body, "\n", "text/plain; charset=gbk; name=\"invoice.pdf\""), 0},
          {simple_message("invoice four", pdf_part("four.pdf"), base64("%PDF-four")), 0}};
}

// A header with no line end and no body: a multipart type whose one parameter is 70 letters, '='
// and two bytes above 0x7F, with no boundary.
std::string unreadable_multipart() {
  return "Content-Type: multipart/mixed; " + std::string(70, 'a') + "=\xE8\xBD";
}

// The unreadable message sits between two normal invoices.
std::vector<SeedMessage> hostile_mailbox() {
  return {{simple_message("invoice one", pdf_part("one.pdf"), base64("%PDF-one")), 0},
          {unreadable_multipart(), 0},
          {simple_message("invoice three", pdf_part("three.pdf"), base64("%PDF-three")), 0}};
}

// A whole message with encoded From and Subject, a GBK text part and inner.pdf, embedded as the
// forwarded part below.
std::string forwarded_message_bytes() {
  return "From: =?GBK?B?1cXI/Q==?= <zhang@example.cn>\r\nSubject: =?GBK?B?t6LGsQ==?=\r\n"
         "Date: Mon, 03 Mar 2025 09:00:00 +0800\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=\"inner\"\r\n\r\n"
         "--inner\r\nContent-Type: text/plain; charset=gbk\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
         encode_as("附件是发票。", "GBK") + "\r\n"
         "--inner\r\nContent-Type: application/pdf; name=\"inner.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
         kPdf + "\r\n--inner--\r\n";
}

// Unlike message 5 of rules_mailbox, the message/rfc822 part here is marked as an attachment with
// a file name; it is part 2 and outer.pdf part 3.
std::vector<SeedMessage> forward_mailbox() {
  return {{"From: boss@example.com\r\nSubject: Fwd: 发票\r\nDate: Wed, 05 Mar 2025 10:11:12 +0800\r\n"
           "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"O\"\r\n\r\n"
           "--O\r\nContent-Type: text/plain\r\n\r\nsee below\r\n"
           "--O\r\nContent-Type: message/rfc822\r\nContent-Disposition: attachment; filename=\"fwd.eml\"\r\n\r\n" +
               forwarded_message_bytes() +
               "\r\n--O\r\n" + pdf_part("outer.pdf") + "Content-Transfer-Encoding: base64\r\n\r\n" + kPdf +
               "\r\n--O--\r\n",
           0}};
}

}  // namespace mailtest
