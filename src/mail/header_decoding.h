// Header texts as Chinese mail clients send them, decoded to UTF-8 by our own small
// decoder rather than GMime's (whose RFC 2047 decoder runs adjacent base64 words of one
// charset together as one stream and loses everything after a word that ends in "="
// padding). Pure functions over the raw header bytes: no GMime, no I/O; every input is safe.
//
//   - RFC 2047 encoded words "=?charset?B|Q?text?=", charset and letter in any case (an
//     RFC 2231 language "*zh" after the charset is dropped). Each word is decoded on its
//     own (base64 with or without padding, Q with "_" for a space); the bytes of adjacent
//     words in the same charset are joined before they are converted, since a character
//     may be split across two words; white space between two adjacent encoded words is
//     dropped. Words are found anywhere, also inside quotes and next to other text.
//   - Charsets: GB2312, GBK and their aliases are read as GB18030 (their superset), Big5
//     as Windows' CP950 (then Big5-HKSCS), ISO-8859-1 as Windows-1252, UTF-8 and every
//     name of US-ASCII as UTF-8; any other name as iconv knows it. Text in a named charset
//     keeps every character it holds, and each sequence the charset does not allow becomes
//     U+FFFD; whatever a converter returns is checked to be valid UTF-8 the same way.
//   - Raw 8-bit bytes outside encoded words (and words in a charset iconv does not know):
//     UTF-8 when they are valid UTF-8, else GB18030 when they are valid GB18030, else
//     whichever of the two readings has fewer bad sequences (UTF-8 on a tie).
//   - Folding line breaks are removed; control characters are dropped (a tab is kept in
//     header text, dropped from a parameter). From a parameter (a file name) invisible
//     format characters are dropped too: bidirectional embeddings, overrides, isolates
//     and marks (U+202A-U+202E, U+2066-U+2069, U+061C, U+200E, U+200F), zero-width
//     characters (U+200B-U+200D, U+2060) and U+FEFF.
//   - One converter per charset is kept open in each thread for reuse.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mail {

// bytes in the named charset as UTF-8. An empty or unknown charset: read as raw 8-bit
// bytes are (above).
std::string charset_to_utf8(std::string_view bytes, std::string_view charset);

// True for UTF-8 and every name of US-ASCII (US-ASCII, ASCII, iso-ir-6, ANSI_X3.4-1968,
// ANSI_X3.4-1986, ISO646-US, ISO_646.irv:1991, us, IBM367, cp367, csASCII), in any case:
// text under these names is read as UTF-8.
bool charset_reads_as_utf8(std::string_view charset);

// An unstructured header's raw value (Subject, or a From header before its addresses are
// read) as text, without leading and trailing blanks.
std::string decode_header_text(std::string_view raw);

// One parameter of a raw Content-Type or Content-Disposition value, its name matched
// without regard to case: RFC 2231 forms first ("name*=charset'lang'%XX", then the
// sections "name*0*=", "name*1=", ... joined in number order and converted together),
// else the plain "name=" value, quoted or not (read to the next ";" when unquoted), with
// encoded words and raw 8-bit bytes decoded as above. nullopt when the parameter is absent.
std::optional<std::string> header_parameter(std::string_view raw, std::string_view name);

}  // namespace mail
