// The header decoder (src/mail/header_decoding.h) over the shapes real senders use:
// one table for header texts, one for file-name parameters, one for charsets.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "src/mail/header_decoding.h"

using mail::charset_to_utf8;
using mail::decode_header_text;
using mail::header_parameter;

namespace {

// The case name is printed on failure; raw is the header text as received and text its expected
// UTF-8 decoding.
struct TextCase {
  const char* what;
  std::string raw;
  std::string text;
};

TEST(HeaderDecoding, TextsAsSendersWriteThem) {
  // The table shows that bytes from adjacent encoded words of one charset are joined before
  // conversion, so a character split across words comes out whole; blanks between adjacent encoded
  // words are dropped while text around them keeps its blanks; raw bytes and unknown charsets are
  // read as UTF-8 or GB18030, whichever has fewer bad sequences, UTF-8 on a tie; a bad byte costs
  // only one U+FFFD.
  const TextCase cases[] = {
      {"two GBK words, each padded", "=?GBK?B?t6LGsQ==?= =?GBK?B?zajWqg==?=", "发票通知"},
      {"the same without padding", "=?GBK?B?t6LGsQ?= =?GBK?B?zajWqg?=", "发票通知"},
      {"a GBK character split across words", "=?GBK?B?t6LG?= =?GBK?B?sc2o1qo=?=", "发票通知"},
      {"a UTF-8 character split across words", "=?UTF-8?B?5Y+R56U=?= =?UTF-8?B?qA==?=", "发票"},
      {"folded over three lines", " =?GB2312?B?1PbWtcuw?=\r\n =?GB2312?B?t6LGsQ==?=\r\n\t=?GB2312?B?zajWqg==?=\r\n",
       "增值税发票通知"},
      {"words with nothing between them", "=?GBK?B?t6LGsQ==?==?GBK?B?zajWqg==?=", "发票通知"},
      {"lower-case charset and letter", "=?gbk?b?t6LGsQ==?= =?gB2312?B?zajWqg==?=", "发票通知"},
      {"Q words", "=?utf-8?q?=E5=8F=91=E7=A5=A8_No.7?= =?UTF-8?Q?=E9=80=9A=E7=9F=A5?=", "发票 No.7通知"},
      {"mixed charsets, blanks between words dropped", "=?GBK?B?t6I=?= =?UTF-8?B?56Wo?=  =?big5?B?s3Gqvg==?=", "发票通知"},
      {"GB18030 four-byte character", "=?GB18030?B?gTnuObeixrE=?=", "\xE3\x90\x80发票"},
      {"Big5", "=?Big5?Q?=B5o=B2=BC?=", "發票"},
      {"ISO-8859-1 read as Windows-1252", "=?iso-8859-1?B?k+mU?= =?ISO-8859-1?Q?caf=E9?=", "“é”café"},
      {"language after the charset", "=?UTF-8*zh-CN?B?5Y+R56Wo?=", "发票"},
      {"text around words keeps its blanks", "Re: =?GBK?B?t6LGsQ==?= 2025 =?GBK?B?zajWqg==?=!", "Re: 发票 2025 通知!"},
      {"a word inside a quoted display name", "\"=?GBK?B?t6LGsQ==?=\" <a@b.cn>", "\"发票\" <a@b.cn>"},
      {"a whole From header as one word", "=?GBK?B?1cXI/SA8emhhbmdAeC5jbj4=?=", "张三 <zhang@x.cn>"},
      {"raw GBK bytes", "\xB5\xE7\xD7\xD3\xB7\xA2\xC6\xB1 2025", "电子发票 2025"},
      {"raw UTF-8 bytes", " 电子发票\r\n 通知 ", "电子发票 通知"},
      {"raw GBK beside a word", "\xB7\xA2\xC6\xB1 =?UTF-8?B?6YCa55+l?=", "发票 通知"},
      {"a byte GBK does not allow", "=?GBK?Q?=B7=A2=FF=C6=B1?=", "发\xEF\xBF\xBD票"},
      {"unknown charsets: UTF-8, else GB18030", "=?x-unknown?B?5Y+R56Wo?= =?x-other?B?t6LGsQ==?=", "发票发票"},
      // Neither reading valid: the one with fewer bad sequences, UTF-8 on a tie.
      {"an unknown charset, a tie", "=?x-unknown?Q?=E5=8F=91=E7=A5=A8=FF?=", "发票\xEF\xBF\xBD"},
      {"an unknown charset, GB18030 fewer", "=?x-unknown?Q?=B7=A2=C6=B1=FF?=", "发票\xEF\xBF\xBD"},
      {"raw bytes, UTF-8 fewer", "\xE5\x8F\x91\xE7\xA5\xA8\xE9\x80\x9A\xFF", "发票通\xEF\xBF\xBD"},
      {"the C locale's name of US-ASCII", "=?ANSI_X3.4-1968?Q?=E5=8F=91=E7=A5=A8?=", "发票"},
      {"US-ASCII's name iso-ir-6", "=?iso-ir-6?Q?=E5=8F=91=E7=A5=A8?=", "发票"},
      {"not encoded words stay as written", "=?GBK?X?abc?= =?utf-8?B? x ?= =?utf-8?B?", "=?GBK?X?abc?= =?utf-8?B? x ?= =?utf-8?B?"},
      {"control characters dropped, a tab kept", "=?UTF-8?Q?a=00b=07c=09d=7F?=", "abc\td"},
      {"an empty word", "=?UTF-8?B?" "?=x", "x"},
      // A bad byte in a named charset costs that byte only, never the rest of the text.
      {"UTF-8 words, the last one cut short", "=?UTF-8?B?5Y+R56Wo6YCa55+l?= =?UTF-8?B?6A==?=", "发票通知\xEF\xBF\xBD"},
      {"a Latin-1 byte in a UTF-8 Q word", "=?utf-8?Q?f=FCr?=", "f\xEF\xBF\xBDr"},
      {"a Latin-1 byte labelled US-ASCII", "=?us-ascii?Q?f=FCr_=E5=8F=91?=", "f\xEF\xBF\xBDr 发"},
      // Labels that glibc reads as UTF-8, with bytes its decoder lets through.
      {"a label with //ignore", "Subject: =?utf-8//ignore?Q?=F6=BC=90=8B?=", "Subject: \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"an ISO-10646 label", "=?ISO-10646/UTF8/?B?9ryQiw==?=x", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx"},
      {"format characters stay in header text", "=?UTF-8?B?4oCu?=abc", "\xE2\x80\xAE" "abc"},
      {"plain ASCII", "  Your invoice  ", "Your invoice"},
  };
  // EXPECT_EQ per case, so every failing row is reported, not just the first.
  for (const TextCase& c : cases) EXPECT_EQ(decode_header_text(c.raw), c.text) << c.what;
}

// A value of nullopt means the parameter is absent or has no value, which differs from "" for an
// empty quoted value.
struct ParameterCase {
  const char* what;
  std::string raw;
  const char* name;
  std::optional<std::string> value;
};

TEST(HeaderDecoding, FileNameParameters) {
  // The cases show that RFC 2231 sections are joined by their numbers whatever their order, the
  // extended form is preferred over the plain one, encoded words inside quoted or plain sections
  // are decoded, names match in any case, and controls and invisible format characters are
  // stripped so a file name cannot display reversed; the code points next to them are kept.
  const ParameterCase cases[] = {
      {"a name split into two padded words", " application/octet-stream; name=\"=?GBK?B?t6LGsQ==?= =?GBK?B?LnBkZg==?=\"",
       "name", "发票.pdf"},
      {"words without quotes", " application/pdf; name==?UTF-8?B?5Y+R56Wo?=.pdf", "name", "发票.pdf"},
      {"RFC 2231 with charset", " attachment; filename*=UTF-8''%E5%8F%91%E7%A5%A8.pdf", "filename", "发票.pdf"},
      {"RFC 2231 sections", " attachment;\r\n filename*0*=gbk''%B5%E7%D7%D3%B7; filename*1*=%A2%C6%B1.pdf",
       "filename", "电子发票.pdf"},
      {"sections out of order", " attachment; filename*1*=%C6%B1.pdf; filename*0*=GBK'zh'%B7%A2", "filename",
       "发票.pdf"},
      {"an encoded section then a plain one", " attachment; filename*0*=utf-8''%E5%8F%91; filename*1=\".pdf\"",
       "filename", "发.pdf"},
      {"plain sections holding encoded words",
       " attachment; filename*0=\"=?GBK?B?t6LGsQ==?=\"; filename*1=\"=?GBK?B?LnBkZg==?=\"", "filename", "发票.pdf"},
      {"RFC 2231 Big5", " attachment; filename*=big5''%B5o%B2%BC.pdf", "filename", "發票.pdf"},
      {"RFC 2231 without a charset", " attachment; filename*=%E5%8F%91.pdf", "filename", "发.pdf"},
      {"the extended form before the plain one", " attachment; filename=\"old.pdf\"; filename*=UTF-8''new.pdf",
       "filename", "new.pdf"},
      {"NUL and controls dropped", " attachment; filename*=UTF-8''nul%00%01%09.pdf", "filename", "nul.pdf"},
      {"a right-to-left override dropped", " attachment; filename*=UTF-8''%E2%80%AEfdp.exe", "filename", "fdp.exe"},
      {"every invisible format character dropped",
       " attachment; filename*=UTF-8''a%E2%80%AA%E2%80%AB%E2%80%AC%E2%80%AD%E2%80%AE%E2%81%A6%E2%81%A7%E2%81%A8%E2%81%A9"
       "%D8%9C%E2%80%8E%E2%80%8F%E2%80%8B%E2%80%8C%E2%80%8D%E2%81%A0%EF%BB%BFb.pdf",
       "filename", "ab.pdf"},
      {"their neighbours stay", " attachment; filename*=UTF-8''%E2%80%A9%E2%81%A5%D8%9B%EF%BB%BE.pdf", "filename",
       "\u2029\u2065\u061B\uFEFE.pdf"},
      {"a junk charset label read as UTF-8", " attachment; filename*=UTF8\x18''%F6%BC%90%8B.pdf", "filename",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.pdf"},
      {"raw GBK in quotes", " application/pdf; name=\"\xB5\xE7\xD7\xD3\xB7\xA2\xC6\xB1.pdf\"", "name", "电子发票.pdf"},
      {"raw GBK whose second byte is a backslash", " application/pdf; name=\"\xD5\\\xD0\xC5\xB7\xA2\xC6\xB1.pdf\"",
       "name", "誠信发票.pdf"},
      {"escapes beside raw UTF-8", " attachment; filename=\"发\\\"票\\\\.pdf\"", "filename", "发\"票\\.pdf"},
      {"raw UTF-8 unquoted with a blank", " attachment; filename=发票 通知.pdf ; size=3", "filename", "发票 通知.pdf"},
      {"name in any case", " attachment; FileName=\"A.PDF\"", "filename", "A.PDF"},
      {"escapes and a ; in quotes", " attachment; filename=\"a\\\"b;c.pdf\"", "filename", "a\"b;c.pdf"},
      {"another parameter only", " attachment; filename=\"a.pdf\"", "name", std::nullopt},
      {"no parameters", " attachment", "filename", std::nullopt},
      {"a parameter without a value", " attachment; filename; name=x", "filename", std::nullopt},
      {"an empty value", " attachment; filename=\"\"", "filename", ""},
  };
  // header_parameter returns an optional, so an absent parameter and an empty one are checked as
  // different results.
  for (const ParameterCase& c : cases) EXPECT_EQ(header_parameter(c.raw, c.name), c.value) << c.what;
}

TEST(HeaderDecoding, Charsets) {
  // A GB2312 label is read with the wider GBK table, as the next line shows for characters outside
  // GB2312.
  EXPECT_EQ(charset_to_utf8("\xB7\xA2\xC6\xB1", "GB2312"), "发票");
  EXPECT_EQ(charset_to_utf8("\x86\xB4\x88\xD2", "gb2312"), "喆堃");  // GBK beyond GB2312, as names often hold
  EXPECT_EQ(charset_to_utf8("\xB5\x6F\xB2\xBC", "BIG5"), "發票");
  // Every name of US-ASCII reads as UTF-8: valid characters kept, U+FFFD per bad byte.
  for (const char* name : {"US-ASCII", "ascii", "iso-ir-6", "ISO-IR-6", "ANSI_X3.4-1968", "ansi_x3.4-1986",
                           "ISO646-US", "ISO_646.irv:1991", "us", "IBM367", "cp367", "csASCII", "CSASCII"}) {
    // Every one of these names gives the same result: the valid UTF-8 character kept and one
    // U+FFFD for the bad byte.
    EXPECT_EQ(charset_to_utf8("\xE5\x8F\x91\xFF", name), "发\xEF\xBF\xBD") << name;
  }
  // An empty label counts as raw bytes; these two are not valid UTF-8, so they are read as
  // GB18030.
  EXPECT_EQ(charset_to_utf8("\xB7\xA2", ""), "发");
  EXPECT_EQ(charset_to_utf8("\xE5", "utf-8"), "\xEF\xBF\xBD");  // cut short: neither UTF-8 nor GB18030
  // An unknown label is read as UTF-8: "a" stays and the bad byte becomes U+FFFD.
  EXPECT_EQ(charset_to_utf8("a\xFF", "no-such-charset"), "a\xEF\xBF\xBD");
  // Labelled UTF-8 is never re-read as GB18030; raw bytes are.
  EXPECT_EQ(charset_to_utf8("a\xB7\xA2", "UTF-8"), "a\xEF\xBF\xBD\xEF\xBF\xBD");
  // The same bytes unlabelled are re-read as GB18030 and give a character, not two replacement
  // marks.
  EXPECT_EQ(charset_to_utf8("a\xB7\xA2", ""), "a发");
  // A label with a "//ignore" suffix is still read as UTF-8, and each of the four bytes becomes
  // U+FFFD instead of being dropped.
  EXPECT_EQ(charset_to_utf8("\xF6\xBC\x90\x8B", "utf-8//ignore"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
