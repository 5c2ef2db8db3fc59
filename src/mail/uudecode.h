// The body of a part sent with Content-Transfer-Encoding x-uuencode (also "uuencode",
// "x-uue"), decoded by our own small decoder rather than GMime's, which loses data when
// the lines end in CRLF (as every message served over IMAP does). Pure function: no
// GMime, no I/O; every input is safe.
//
//   begin 644 invoice.pdf        lines before "begin " are skipped; mode and name unused
//   M<60 characters>             one length character (the byte count + 32, "`" for 0),
//   ...                          then the bytes, three to four characters of " " to "`"
//   `                            a line of length 0 (also " " or an empty line)
//   end
//
// Lines end in LF or CRLF. A blank stands for six zero bits, and mail relays strip blanks
// at the ends of lines: characters a data line lacks for its byte count are read as blanks,
// so "M" alone is 45 zero bytes (only an empty line, " " or "`" is a line of length 0). A
// data line holds at most whole groups of four for its byte count; blanks after that are
// allowed (senders pad). "end" may follow the last data line directly; blank lines and
// further lines of length 0 may stand before it; whatever follows it is ignored.
//
// Whatever cannot be decoded whole fails with a text that names the line: no "begin" line,
// no "end" line (a body cut in transit), a line longer than its length character allows, a
// character outside the alphabet, or data after the line of length 0. A part is never
// decoded in part.
//
// The three functions below are one walk over the lines with three ends: the bytes whole,
// their number alone, or the bytes in pieces. They check the same lines by the same rules,
// so they fail alike and agree on the length. A short body can stand for many bytes ("M"
// and a line end: 45), so a caller that only needs the length counts it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace mail {

shell::Result<std::string> uudecode(std::string_view body);

// The length of what uudecode(body) gives, or its failure, without building the bytes.
shell::Result<std::uint64_t> uudecoded_size(std::string_view body);

// The bytes of uudecode(body) handed to `take` in order, in pieces of at most 64 KiB, for a
// caller that passes them on without holding them all. On a failure, pieces before the
// failing line may already have been handed out: they are no part of a file.
shell::Result<void> uudecode_in_pieces(std::string_view body, const std::function<void(std::string_view)>& take);

}  // namespace mail
