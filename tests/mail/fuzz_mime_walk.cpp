// libFuzzer target: arbitrary message bytes through the MIME walk as the search and the
// download use it, and the same bytes straight through the header decoder (as a header
// text and as a parameter list) and the uudecoder. No input may crash or trip a sanitizer, every
// decoded text must be valid UTF-8, and a size counted without the bytes must be their length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/utf8.h"
#include "src/mail/commands.h"
#include "src/mail/header_decoding.h"
#include "src/mail/mime_message.h"
#include "src/mail/search_rules.h"
#include "src/mail/uudecode.h"

namespace {

void must_be_utf8(std::string_view text) {
  if (!shell::is_valid_utf8(text)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  must_be_utf8(mail::decode_header_text(bytes));
  for (const char* name : {"filename", "name"}) {
    if (auto value = mail::header_parameter(bytes, name)) must_be_utf8(*value);
  }
  must_be_utf8(mail::charset_to_utf8(bytes, size > 0 && data[0] % 2 ? "gbk" : "big5"));
  auto decoded = mail::uudecode(bytes);
  auto counted = mail::uudecoded_size(bytes);
  if (decoded.ok() != counted.ok() || (decoded.ok() && *counted != decoded->size())) std::abort();

  auto message = mail::MimeMessage::parse(bytes);
  if (!message) return 0;
  const std::string subject = message->subject().value_or("(无主题)");
  must_be_utf8(subject);
  must_be_utf8(message->from_address());
  (void)message->date_rfc3339();
  for (std::size_t i = 0; i < message->part_count(); ++i) {
    (void)message->part_media_text(i);
    auto contents = message->part_contents(i);
    auto size = message->part_size(i);
    if (contents.ok() != size.ok() || (contents.ok() && *size != contents->size())) std::abort();
    const std::string file = mail::attachment_file_name(1, i, message->part_filename(i));
    must_be_utf8(file);
    if (file.size() > 255) std::abort();
  }
  auto attachments = mail::accepted_attachments(*message);
  (void)mail::matches_keywords(subject, attachments, mail::keyword_list({"", "ÄBC"}));
  return 0;
}
