#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "shell/utf8.h"
#include "shell/os_error.h"
#include "src/mail/commands.h"
#include "src/mail/connect_steps.h"
#include "src/mail/mime_message.h"

namespace mail {
namespace {

// Writes the bytes to a new or truncated file; never follows a link planted at the name.
shell::Result<void> write_file(const std::filesystem::path& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return shell::fail(shell::os_error(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return shell::fail(shell::os_error(err));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return shell::fail(shell::os_error(errno));
  return {};
}

}  // namespace

std::string attachment_file_name(std::uint32_t uid, std::uint64_t index, const std::optional<std::string>& name) {
  std::string bare;
  if (name) {
    std::size_t cut = name->find_last_of("/\\");
    bare = cut == std::string::npos ? *name : name->substr(cut + 1);
  }
  if (bare.empty() || bare == "." || bare == "..") bare = "attachment_" + std::to_string(index);
  // The UID and the index keep apart different attachments that share a name, while the
  // same attachment always comes back to its own file.
  return std::to_string(uid) + "-" + std::to_string(index) + "_" + bare;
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
  auto fetched = imap.uid_fetch_rfc822(std::to_string(request.uid), [&](FetchData& data) {
    if (data.uid && *data.uid != request.uid) return;
    if (!chosen || (data.uid && !chosen->uid)) chosen = std::move(data);
  });
  if (!fetched) return shell::fail("获取邮件失败: " + fetched.error());
  if (!chosen) return shell::fail("邮件未找到");

  auto message = MimeMessage::parse(chosen->rfc822.value_or(""));
  chosen.reset();
  if (!message) return shell::fail("解析邮件失败");
  if (request.attachment_index >= message->part_count()) return shell::fail("附件不存在");
  const std::size_t index = static_cast<std::size_t>(request.attachment_index);

  auto data_dir = app.app_data_dir();
  if (!data_dir) return std::move(data_dir).take_error();
  const std::filesystem::path folder = *data_dir / "attachments";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return shell::fail(shell::os_error(ec.value()));

  const std::filesystem::path path =
      folder / attachment_file_name(request.uid, request.attachment_index, message->part_filename(index));
  if (auto written = write_file(path, message->part_contents(index)); !written) {
    return shell::fail("保存附件失败: " + written.error());
  }
  (void)imap.logout();
  return shell::to_utf8_lossy(path.string());
}

}  // namespace mail
