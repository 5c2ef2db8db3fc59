// One mail message as GMime reads it, and what both mailbox commands take from it:
// subject, sender, date and the flat list of parts with names, media types and contents.
// GMime gives the structure, the addresses and the date; the subject and the file names
// are decoded from the raw headers by header_decoding.h. Texts are valid UTF-8.
// Thread-safe: each message has its own parser objects.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.h"

typedef struct _GMimeMessage GMimeMessage;
typedef struct _GMimeObject GMimeObject;

namespace mail {

class MimeMessage {
 public:
  // nullopt when the bytes hold no message.
  static std::optional<MimeMessage> parse(std::string_view raw);

  MimeMessage(MimeMessage&&) noexcept;
  MimeMessage& operator=(MimeMessage&&) noexcept;
  ~MimeMessage();

  // The decoded Subject header (header_decoding.h); nullopt when there is none.
  std::optional<std::string> subject() const;
  // The address of the first mailbox of From (also inside a group, also when the whole
  // header is one encoded word); "" when none.
  std::string from_address() const;
  // The Date header as "2025-03-05T10:11:12+08:00" (its own wall-clock time and offset,
  // "Z" for zero); "" when missing or unreadable.
  std::string date_rfc3339() const;

  // Parts in pre-order from the top part: containers, bodies and attachments each count
  // once; an attached message is one part whose inner parts are not listed.
  std::size_t part_count() const { return parts_.size(); }
  // Content-Disposition "filename", else Content-Type "name", decoded by
  // header_parameter (control characters dropped); nullopt when neither.
  std::optional<std::string> part_filename(std::size_t i) const;
  // "type/subtype" in lower case, the type alone without a subtype, "" without the header.
  std::string part_media_text(std::size_t i) const;
  // The decoded contents: transfer encoding removed, a text part's text in UTF-8,
  // a container's contents empty, an attached message as the bytes it was sent as. Fails
  // only for a uuencoded body that cannot be decoded whole (uudecode.h says why), so
  // that no part of a file is ever taken for the whole.
  shell::Result<std::string> part_contents(std::size_t i) const;
  // The length of part_contents(i), or its failure. A uuencoded body is counted line by line
  // (through the charset conversion, for a text part) without holding its decoded bytes, so
  // that a short body standing for a huge file costs no more than its own text.
  shell::Result<std::uint64_t> part_size(std::size_t i) const;

 private:
  explicit MimeMessage(GMimeMessage* message);
  GMimeMessage* message_;
  std::vector<GMimeObject*> parts_;  // owned by message_
};

}  // namespace mail
