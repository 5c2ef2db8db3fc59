/*
 * Handles five file operations: exists, mkdir, write_text_file, read_file and read_text_file.
 * Every one needs a string "path" that passes `check_path`. Reads load the whole file, then answer
 * it as Base64 (read_file) or as text that must be valid UTF-8. `handle` answers the call's reply
 * at once with the result or error.
 */
#include "shell/plugins/fs_plugin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "shell/base64.h"
#include "shell/file_io.h"
#include "shell/os_error.h"
#include "shell/utf8.h"

namespace shell::plugins {
namespace {

Result<json::Value> exists(const std::string& path) {
  struct stat st {};
  // `stat` follows symbolic links, so a link to a missing target answers false.
  if (::stat(path.c_str(), &st) == 0) return json::Value(true);
  // Only "not there" answers false; other failures, such as a denied permission, answer the system
  // error.
  if (errno == ENOENT || errno == ENOTDIR) return json::Value(false);
  return fail(os_error(errno));
}

Result<json::Value> make_directory(const std::string& path) {
  // Makes one level only; an existing path or a missing parent fails with the system's text. The
  // mode 0777 is reduced by the process umask.
  if (::mkdir(path.c_str(), 0777) != 0) return fail(os_error(errno));
  return json::Value();
}

Result<json::Value> write_text(const std::string& path, std::string_view contents) {
  // O_NONBLOCK: a FIFO without a reader is refused at once instead of holding the window.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return fail(os_error(errno));
  auto written = write_all(fd, contents);
  // A failed close is reported only when the write itself succeeded, so the first error is the one
  // answered.
  if (::close(fd) != 0 && written) written = fail(os_error(errno));
  if (!written) return std::move(written).take_error();
  return json::Value();
}

Result<json::Value> run(std::string_view operation, const json::Value& args) {
  const json::Value* path = args.find("path");
  if (!path || !path->is_string()) return fail("fs: a path is needed");
  const std::string& p = path->as_string();
  if (auto ok = check_path(p); !ok) return std::move(ok).take_error();
  if (operation == "exists") return exists(p);
  if (operation == "mkdir") return make_directory(p);
  if (operation == "write_text_file") {
    const json::Value* contents = args.find("contents");
    if (!contents || !contents->is_string()) return fail("fs: the contents must be a text");
    return write_text(p, contents->as_string());
  }
  // Only read_file and read_text_file reach this point, since `handle` passes no other operation
  // through.
  auto data = read_whole_file(p);
  if (!data) return std::move(data).take_error();
  if (operation == "read_file") return json::Value(base64_encode(*data));
  // A read_text_file result that is not valid UTF-8 fails as a whole; nothing is answered in part.
  if (!is_valid_utf8(*data)) return fail("stream did not contain valid UTF-8");
  return json::Value(std::move(*data));
}

}  // namespace

bool FsPlugin::handle(std::string_view operation, Call& call) {
  // Any other operation returns false, leaving the error answer to the shell.
  if (operation != "exists" && operation != "mkdir" && operation != "write_text_file" &&
      operation != "read_text_file" && operation != "read_file") {
    return false;
  }
  auto result = run(operation, call.args);
  answer(*call.reply, std::move(result));
  return true;
}

}  // namespace shell::plugins
