#include <filesystem>
#include <system_error>

#include "shell/os_error.h"
#include "shell/utf8.h"
#include "src/mail/commands.h"
#include "src/mail/connect_steps.h"
#include "src/mail/mime_message.h"
#include "src/mail/saved_file.h"

namespace mail {
namespace {

// Longest file name the file systems in use accept, in bytes.
constexpr std::size_t kMaxFileName = 255;
// Longest ending after a last "." that is kept whole when a name is shortened.
constexpr std::size_t kMaxExtension = 32;

// The name cut to at most `budget` bytes at a UTF-8 character boundary, keeping an
// extension (a last "." not at the start, with at most kMaxExtension bytes from it on).
std::string fit_name(const std::string& name, std::size_t budget) {
  if (name.size() <= budget) return name;
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name.size() - dot > kMaxExtension) dot = name.size();
  const std::string extension = name.substr(dot);
  std::size_t keep = budget - extension.size();
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return name.substr(0, keep) + extension;
}

}  // namespace

std::string attachment_file_name(std::uint32_t uid, std::uint64_t index, const std::optional<std::string>& name) {
  std::string bare;
  if (name) {
    std::size_t cut = name->find_last_of("/\\");
    for (char c : cut == std::string::npos ? *name : name->substr(cut + 1)) {
      if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) bare.push_back(c);  // no control characters
    }
  }
  if (bare.empty() || bare == "." || bare == "..") bare = "attachment_" + std::to_string(index);
  // The UID and the index keep apart different attachments that share a name, while the
  // same attachment always comes back to its own file.
  const std::string prefix = std::to_string(uid) + "-" + std::to_string(index) + "_";
  return prefix + fit_name(shell::to_utf8_lossy(bare), kMaxFileName - prefix.size());
}

shell::Result<std::string> imap_download_attachment(const DownloadRequest& request, const shell::AppContext& app,
                                                    const ConnectOptions& options) {
  const Account account{request.host, request.port, request.username, request.password};
  auto session = open_inbox(account, "连接失败: ", options);
  if (!session) return std::move(session).take_error();
  ImapSession& imap = **session;

  // The response that carries the UID asked for, else the first one without a UID. A
  // response with another UID (a flag update of another message) is never taken, so
  // another message's part cannot be saved under this attachment's name.
  std::optional<FetchData> chosen;
  auto fetched = imap.uid_fetch_messages(std::to_string(request.uid), [&](FetchData& data) {
    if (data.uid && *data.uid != request.uid) return;
    if (!chosen || (data.uid && !chosen->uid)) chosen = std::move(data);
  });
  if (!fetched) return shell::fail("获取邮件失败: " + fetched.error());
  if (!chosen) return shell::fail("邮件未找到");

  auto message = MimeMessage::parse(chosen->message.value_or(""));
  chosen.reset();
  if (!message) return shell::fail("解析邮件失败");
  if (request.attachment_index >= message->part_count()) return shell::fail("附件不存在");
  const std::size_t index = static_cast<std::size_t>(request.attachment_index);
  auto contents = message->part_contents(index);
  if (!contents) return shell::fail("解析附件失败: " + contents.error());

  auto data_dir = app.app_data_dir();
  if (!data_dir) return std::move(data_dir).take_error();
  const std::filesystem::path folder = *data_dir / "attachments";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return shell::fail(shell::os_error(ec.value()));

  const std::filesystem::path path =
      folder / attachment_file_name(request.uid, request.attachment_index, message->part_filename(index));
  const std::string temp_stem = std::to_string(request.uid) + "-" + std::to_string(request.attachment_index);
  if (auto written = replace_file(path, *contents, temp_stem); !written) {
    return shell::fail("保存附件失败: " + written.error());
  }
  (void)imap.logout();
  return shell::to_utf8_lossy(path.string());
}

}  // namespace mail
