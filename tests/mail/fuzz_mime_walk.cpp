// libFuzzer target: arbitrary message bytes through the MIME walk as the search and the
// download use it. No input may crash or trip a sanitizer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "src/mail/commands.h"
#include "src/mail/mime_message.h"
#include "src/mail/search_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto message = mail::MimeMessage::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!message) return 0;
  const std::string subject = message->subject().value_or("(无主题)");
  (void)message->from_address();
  (void)message->date_rfc3339();
  for (std::size_t i = 0; i < message->part_count(); ++i) {
    (void)message->part_media_text(i);
    (void)message->part_contents(i);
    (void)mail::attachment_file_name(1, i, message->part_filename(i));
  }
  auto attachments = mail::accepted_attachments(*message);
  (void)mail::matches_keywords(subject, attachments, mail::keyword_list({"", "ÄBC"}));
  return 0;
}
