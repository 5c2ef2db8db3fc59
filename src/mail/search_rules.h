// The rules of the mailbox search that need no server: the search date, the keyword
// list, which parts count as invoice-like attachments, and the keyword test.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "shell/json/value.h"
#include "src/mail/mime_message.h"

namespace mail {

// The local calendar date `days` days before now as "05-Mar-2025"; today's date when that
// lies outside the years the date library can represent.
std::string imap_search_date(std::uint32_t days);

// Full Unicode lower case of a UTF-8 text.
std::string lower_case(const std::string& text);

// The ten built-in keywords, then each extra one lower-cased unless already listed.
std::vector<std::string> keyword_list(const std::vector<std::string>& extra);

struct Attachment {
  std::uint64_t index = 0;
  std::string filename;
  std::string content_type;
  std::uint64_t size = 0;
};

// The message's invoice-like attachments in index order: a named part whose media text
// contains "pdf" or "image/", or whose name ends in .pdf, .jpg, .jpeg or .png. Its size is
// that of its decoded contents, 0 for a body that cannot be decoded whole.
std::vector<Attachment> accepted_attachments(const MimeMessage& message);

// True when a keyword occurs in the lower-cased subject and attachment names.
bool matches_keywords(const std::string& subject, const std::vector<Attachment>& attachments,
                      const std::vector<std::string>& keywords);

// An EmailWithAttachment record.
json::Value email_record(std::uint32_t uid, const std::string& subject, const std::string& from,
                         const std::string& date, const std::vector<Attachment>& attachments);

}  // namespace mail
