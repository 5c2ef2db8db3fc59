// The uudecoder (src/mail/uudecode.h): bodies as senders write them, and bodies that
// cannot be decoded whole. Every body goes through all three ends of the walk (the bytes
// whole, their number, the bytes in pieces), which must agree on the bytes, the length
// and the failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "src/mail/uudecode.h"

namespace {

// mail::uudecode(body), after checking that uudecoded_size and uudecode_in_pieces agree with it.
shell::Result<std::string> decoded_every_way(const std::string& body) {
  auto whole = mail::uudecode(body);
  auto size = mail::uudecoded_size(body);
  std::string joined;
  std::size_t largest = 0;
  auto pieces = mail::uudecode_in_pieces(body, [&](std::string_view piece) {
    joined += piece;
    largest = std::max(largest, piece.size());
  });
  EXPECT_EQ(size.ok(), whole.ok());
  EXPECT_EQ(pieces.ok(), whole.ok());
  if (whole.ok() && size.ok() && pieces.ok()) {
    EXPECT_EQ(*size, whole->size());
    EXPECT_TRUE(joined == *whole) << "the pieces differ from the whole";
    EXPECT_LE(largest, 64u * 1024);
  } else if (!whole.ok() && !size.ok() && !pieces.ok()) {
    EXPECT_EQ(size.error(), whole.error());
    EXPECT_EQ(pieces.error(), whole.error());
  }
  return whole;
}

// Every byte value once, as uuencode writes it: lines of 45 bytes, "`" for zero bits.
const std::vector<std::string> kAllBytes = {
    R"uu(M``$"`P0%!@<("0H+#`T.#Q`1$A,4%187&!D:&QP='A\@(2(C)"4F)R@I*BLL)uu",
    R"uu(M+2XO,#$R,S0U-C<X.3H[/#T^/T!!0D-$149'2$E*2TQ-3D]045)35%565UA9)uu",
    R"uu(M6EM<75Y?8&%B8V1E9F=H:6IK;&UN;W!Q<G-T=79W>'EZ>WQ]?G^`@8*#A(6&)uu",
    R"uu(MAXB)BHN,C8Z/D)&2DY25EI>8F9J;G)V>GZ"AHJ.DI::GJ*FJJZRMKJ^PL;*S)uu",
    R"uu(MM+6VM[BYNKN\O;Z_P,'"P\3%QL?(R<K+S,W.S]#1TM/4U=;7V-G:V]S=WM_@)uu",
    R"uu(?X>+CY.7FY^CIZNOL[>[O\/'R\_3U]O?X^?K[_/W^_P``)uu",
};

std::string all_bytes() {
  std::string out;
  for (int b = 0; b < 256; ++b) out.push_back(static_cast<char>(b));
  return out;
}

std::string joined(const std::vector<std::string>& lines, const std::string& end) {
  std::string out;
  for (const std::string& line : lines) out += line + end;
  return out;
}

std::string repeated(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

const std::string kPdfStart = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
const std::string kPdfStartLine = "/)5!$1BTQ+C<*)>+CS],*";  // kPdfStart, 15 bytes

struct Case {
  const char* what;
  std::string body;
  std::string expected;  // the bytes, or the error text
};

TEST(Uudecode, DecodesWholeAsSendersWriteIt) {
  const Case cases[] = {
      {"CRLF line ends", "begin 644 all.bin\r\n" + joined(kAllBytes, "\r\n") + "`\r\nend\r\n", all_bytes()},
      {"LF line ends", "begin 644 all.bin\n" + joined(kAllBytes, "\n") + "`\nend\n", all_bytes()},
      {"text before begin, end without a line end, text after it",
       "Here it comes:\r\n\r\nbegin 600 a.pdf\r\n" + kPdfStartLine + "\r\n`\r\nend", kPdfStart},
      {"end right after the last data line", "begin 644 a\r\n" + kPdfStartLine + "\r\nend\r\n\r\n-- \r\nsig\r\n",
       kPdfStart},
      {"the line of length 0 as a blank, then an empty line", "begin 644 a\n#04)#\n \n\nend\n", "ABC"},
      {"spaces for zero bits, a line with only the characters it needs", "begin 644 a\n$        \n!00\n\nend\n",
       std::string(4, '\0') + "A"},
      {"blanks after whole groups and after end", "begin 644 a\r\n!00``  \t\r\n`\r\nend \r\n", "A"},
      {"an empty file", "begin 644 empty\r\n`\r\nend\r\n", ""},
      {"more bytes than one piece holds", "begin 644 a\n" + repeated(joined(kAllBytes, "\n"), 300) + "`\nend\n",
       repeated(all_bytes(), 300)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto decoded = decoded_every_way(c.body);
    ASSERT_TRUE(decoded.ok()) << c.what << ": " << decoded.error();
    EXPECT_EQ(*decoded, c.expected) << c.what;
  }
}

// Blanks stand for zero bits, and relays strip them from the ends of lines: the lines below
// are as uuencode writes them with blanks, less those blanks.
TEST(Uudecode, ReadsCharactersMissingAtTheEndOfALineAsBlanks) {
  const std::string zeros(45, '\0');
  const struct {
    const char* what;
    std::vector<std::string> lines;  // between "begin" and "end"
    std::string expected;
  } cases[] = {
      {"one character missing", {"&)5!$1BU", "`"}, "%PDF-@"},
      {"two characters missing", {"&)5!$1A", "`"}, std::string("%PDF\x10\0", 6)},
      {"three characters missing", {"&)5!$!", "`"}, std::string("%PD\x04\0\0", 6)},
      {"a group of three bytes cut to two characters", {"#04", "`"}, std::string("A@\0", 3)},
      {"one byte, one of its two characters missing", {"!0", ""}, "@"},
      {"45 zero bytes as the length character alone, then more data", {"M", "&)5!$1BU", ""}, zeros + "%PDF-@"},
      {"45 zero bytes, the line of length 0 stripped to nothing", {"M", ""}, zeros},
      {"2,000 lines of 45 zero bytes, more than one piece", std::vector<std::string>(2000, "M"), repeated(zeros, 2000)},
  };
  for (const char* eol : {"\n", "\r\n"}) {
    for (const auto& c : cases) {
      const std::string body = "begin 644 a.pdf" + std::string(eol) + joined(c.lines, eol) + "end" + eol;
      SCOPED_TRACE(c.what);
      auto decoded = decoded_every_way(body);
      ASSERT_TRUE(decoded.ok()) << c.what << (eol[0] == '\r' ? " (CRLF)" : " (LF)") << ": " << decoded.error();
      EXPECT_EQ(*decoded, c.expected) << c.what << (eol[0] == '\r' ? " (CRLF)" : " (LF)");
    }
  }
}

TEST(Uudecode, WhatCannotBeDecodedWholeFailsNamingItsLine) {
  const std::string first = "begin 644 all.bin\r\n" + kAllBytes[0] + "\r\n";
  const Case cases[] = {
      {"nothing", "", "the uuencoded data has no \"begin\" line"},
      {"base64 under a begin line of its own", "begin-base64 644 a\nQUJD\n====\n",
       "the uuencoded data has no \"begin\" line"},
      {"cut before the end line", "begin 644 all.bin\r\n" + joined(kAllBytes, "\r\n") + "`\r\n",
       "the uuencoded data has no \"end\" line"},
      {"cut after a data line", first, "the uuencoded data has no \"end\" line"},
      {"lines that lost their trailing blanks, cut before the end line", "begin 644 a\r\nM\r\n&)5!$1A\r\n\r\n",
       "the uuencoded data has no \"end\" line"},
      {"more than whole groups", "begin 644 a\n\"04(`xy\n`\nend\n", "uuencoded line 2 holds 6 characters for 2 bytes"},
      {"a character outside the alphabet", "begin 644 a\n#0a)#\n`\nend\n",
       "uuencoded line 2 has a character outside the uuencode alphabet"},
      {"a length character outside the alphabet", "begin 644 a\nabcd\n`\nend\n",
       "uuencoded line 2 has a character outside the uuencode alphabet"},
      {"data after the line of length 0", "begin 644 a\r\n`\r\n#04)#\r\nend\r\n",
       "uuencoded line 3 follows the line of length 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto decoded = decoded_every_way(c.body);
    ASSERT_FALSE(decoded.ok()) << c.what;
    EXPECT_EQ(decoded.error(), c.expected) << c.what;
  }
}

}  // namespace
