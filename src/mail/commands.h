// The two mailbox commands as plain functions: arguments in, result or error text out.
// Each call opens its own connection and keeps nothing; calls may run side by side on
// different threads. They block for the whole exchange: run them on a worker thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/app_context.h"
#include "shell/json/value.h"
#include "shell/result.h"
#include "src/mail/options.h"

namespace mail {

struct FetchRequest {
  std::string host;
  std::uint16_t port = 0;
  std::string username;
  std::string password;
  std::uint32_t days = 0;
  std::vector<std::string> extra_keywords;
};

struct DownloadRequest {
  std::string host;
  std::uint16_t port = 0;
  std::string username;
  std::string password;
  std::uint32_t uid = 0;
  std::uint64_t attachment_index = 0;
};

// imap_fetch_emails: a JSON array of EmailWithAttachment objects (at most 50).
shell::Result<json::Value> imap_fetch_emails(const FetchRequest& request,
                                             const ConnectOptions& options = {});

// imap_download_attachment: the saved file's full path, under
// <app data dir>/attachments. The file is replaced in one step (a temporary file renamed
// over it), so a reader never sees a partly written file.
shell::Result<std::string> imap_download_attachment(const DownloadRequest& request, const shell::AppContext& app,
                                                    const ConnectOptions& options = {});

// The file name an attachment is saved under: "<uid>-<index>_" + the last component of
// its name (after "/" or "\", control characters dropped), or "attachment_<index>" when
// that is empty, "." or "..". A name too long for 255 bytes is shortened at a character
// boundary, keeping its extension.
std::string attachment_file_name(std::uint32_t uid, std::uint64_t index, const std::optional<std::string>& name);

}  // namespace mail
