// Test mailboxes: "rules" shows each search and download rule once; "bulk" holds more
// qualifying messages than one search returns; "shapes" holds headers as Chinese mail
// clients write them, each with what the search and the download must make of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dovecot_server.h"

namespace mailtest {

std::vector<SeedMessage> rules_mailbox();
// Message 1 is seen and message 2 flagged before any test runs.
std::vector<SeedMessage> bulk_mailbox();

// One real-world header shape: the message as sent (UID = its place in the list, from 1)
// and what the search and the download must make of it.
struct HeaderShape {
  std::string what;
  std::string raw;
  std::string subject;       // as the search reports it
  std::string from;
  std::string filename;      // the attachment's name as the search reports it
  std::string content_type;
  std::uint64_t index = 0;   // the attachment's part index
  std::string bytes;         // the attachment's decoded contents
  std::string saved;         // the saved file's name; empty: only checked to fit 255 bytes
};
std::vector<HeaderShape> header_shapes();
std::vector<SeedMessage> shapes_mailbox();

// One message whose PDF attachment (index 2) holds exactly these bytes.
std::string big_attachment_bytes();
std::vector<SeedMessage> big_mailbox();

// A forwarded message (index 2) that must be saved exactly as these bytes; a PDF at index 3.
std::string forwarded_message_bytes();
std::vector<SeedMessage> forward_mailbox();

// The bytes of a message that once sent the MIME parse into memory growth without end: a
// multipart type without a boundary, a long odd parameter and no final line end.
std::string unreadable_multipart();
// Invoices at UIDs 1 and 3 (their PDFs at index 2 hold "%PDF-one" and "%PDF-three"), that
// message at UID 2.
std::vector<SeedMessage> hostile_mailbox();

// An invoice PDF of 120,016 bytes, and its message with the PDF uuencoded at index 2 (named
// invoice.pdf), every line ended by `eol`; `cut` ends the body before its line of length 0.
std::string uuencoded_invoice_bytes();
std::string uuencoded_invoice(const std::string& encoding, const std::string& eol, bool cut = false);
// An invoice PDF of 120,016 bytes whose first 2,000 lines of 45 bytes end in zero bits, one of
// them all zero, and its uuencoded body written with blanks for zero bits and every line's
// trailing blanks stripped, as mail relays leave it (that line all zero: "M" alone).
std::string blank_stripped_invoice_bytes();
std::string blank_stripped_invoice_body(const std::string& eol);
// That first message whole (UID 1) and cut before its end line (UID 2), and the message
// with the stripped body (UID 3). Dovecot serves every message with CRLF line ends, however
// it was stored.
std::vector<SeedMessage> uuencoded_mailbox();

// Invoices at UIDs 1 and 4 (their PDFs at index 2 hold "%PDF-one" and "%PDF-four"), and at
// UIDs 2 and 3 a 40 MB message of an uuencoded invoice.pdf (index 2) whose kCraftedLines data
// lines are each "M" alone (45 zero bytes), stored with LF line ends: as application/pdf, and
// as a GBK text part, whose contents are read in UTF-8.
constexpr std::size_t kCraftedLines = 20'000'000;
std::vector<SeedMessage> crafted_uuencoded_mailbox();

// Helpers for building messages: base64 (lines of 76), a UTF-8 text in another charset.
std::string base64(const std::string& bytes);
std::string encode_as(const std::string& utf8, const char* charset);
// Bytes as uuencode writes them: "begin 644 <name>", lines of 45 bytes (`zero` for zero
// bits: "`" or a blank), a line of length 0 and "end", each line ended by `eol`.
std::string uuencode(const std::string& bytes, const std::string& name, const std::string& eol, char zero = '`');
// Base64 encoded words of `per_word` bytes each (the last one shorter), folded one to a
// line as mail clients fold a long header. Cutting by bytes also cuts characters across words.
std::string folded_words(const std::string& bytes, const std::string& charset, std::size_t per_word);

// A message with the given subject and one base64 attachment part after a text body.
std::string simple_message(const std::string& subject, const std::string& part_headers,
                           const std::string& base64_body);

}  // namespace mailtest
