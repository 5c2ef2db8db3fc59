/*
 * Keeps a JSON object of entries in memory and on disk, guarded by one mutex. open reads the file
 * once. get, set, has, remove, clear and reset work only on the in-memory map, and the changing
 * ones mark it changed. save writes the map through a temporary file that is renamed over the
 * original, and save_if_changed skips the write when nothing changed since the last read or write.
 */
#include "shell/plugins/store_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "shell/file_io.h"
#include "shell/json/json.h"
#include "shell/os_error.h"

namespace shell::plugins {
namespace fs = std::filesystem;

namespace {

// The whole file, or nullopt when it does not exist.
Result<std::optional<std::string>> read_whole(const fs::path& path) {
  int err = 0;
  auto text = read_whole_file(path.string(), &err);
  if (!text) {
    // A missing file is not an error here.
    if (err == ENOENT) return std::optional<std::string>();
    return std::move(text).take_error();
  }
  return std::optional<std::string>(std::move(*text));
}

}  // namespace

Result<std::unique_ptr<StoreFile>> StoreFile::open(fs::path path, json::Object defaults) {
  // The file is read under the mutex before the store is handed out, so a caller never gets a
  // store whose entries were not read.
  std::unique_ptr<StoreFile> store(new StoreFile(std::move(path), std::move(defaults)));
  std::lock_guard lock(store->mutex_);
  auto read = store->read_locked();
  if (!read) return std::move(read).take_error();
  return store;
}

Result<void> StoreFile::read_locked() {
  auto text = read_whole(path_);
  if (!text) return std::move(text).take_error();
  entries_.clear();
  changed_ = false;
  // A missing file yields an empty store, not the defaults; defaults_ is used only by reset.
  if (!*text) return {};
  auto doc = json::parse(**text);
  if (doc && doc->is_object()) {
    entries_ = std::move(doc->as_object());
  } else {
    // Keep going with an empty store; the file stays as it is until the next change.
    std::fprintf(stderr, "store %s is not a JSON object, loaded as empty: %s\n", path_.c_str(),
                 doc ? "not an object" : doc.error().c_str());
  }
  return {};
}

Result<void> StoreFile::write_locked() {
  std::error_code ec;
  fs::create_directories(path_.parent_path(), ec);
  if (ec) return fail(os_error(ec.value()));
  // The temporary file lies beside the target, so rename replaces the target in one step and
  // readers see either the old file or the new one. mkstemp fills in the X's.
  std::string temp = path_.string() + ".tmp-XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return fail(os_error(errno));
  std::string text = json::write(json::Value(entries_));
  auto written = write_all(fd, text);
  // Each step runs only while the earlier ones succeeded, and the first error is the one kept.
  // close runs regardless, so the descriptor is always released.
  if (written && ::fsync(fd) != 0) written = fail(os_error(errno));
  if (::close(fd) != 0 && written) written = fail(os_error(errno));
  if (written && ::rename(temp.c_str(), path_.c_str()) != 0) written = fail(os_error(errno));
  // On failure the temporary file is removed and changed_ stays set, so a later save_if_changed
  // tries again.
  if (!written) {
    ::unlink(temp.c_str());
    return written;
  }
  changed_ = false;
  return {};
}

std::optional<json::Value> StoreFile::get(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void StoreFile::set(const std::string& key, json::Value value) {
  std::lock_guard lock(mutex_);
  entries_[key] = std::move(value);
  changed_ = true;
}

bool StoreFile::has(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return entries_.count(key) > 0;
}

bool StoreFile::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  bool removed = entries_.erase(key) > 0;
  // Removing a key that is not present leaves changed_ as it was.
  changed_ = changed_ || removed;
  return removed;
}

void StoreFile::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  // Both clear and reset mark the store changed, even when it already held the same entries.
  changed_ = true;
}

void StoreFile::reset() {
  std::lock_guard lock(mutex_);
  entries_ = defaults_;
  changed_ = true;
}

std::vector<std::string> StoreFile::keys() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [k, v] : entries_) out.push_back(k);
  return out;
}

std::vector<json::Value> StoreFile::values() const {
  std::lock_guard lock(mutex_);
  std::vector<json::Value> out;
  for (const auto& [k, v] : entries_) out.push_back(v);
  return out;
}

std::vector<std::pair<std::string, json::Value>> StoreFile::entries() const {
  std::lock_guard lock(mutex_);
  return {entries_.begin(), entries_.end()};
}

size_t StoreFile::length() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

// Replaces the entries with the file's content and clears changed_, so unsaved changes are lost.
Result<void> StoreFile::reload() {
  std::lock_guard lock(mutex_);
  return read_locked();
}

Result<void> StoreFile::save() {
  std::lock_guard lock(mutex_);
  return write_locked();
}

Result<void> StoreFile::save_if_changed() {
  std::lock_guard lock(mutex_);
  if (!changed_) return {};
  return write_locked();
}

}  // namespace shell::plugins
