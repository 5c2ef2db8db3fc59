// One key-value store kept in a JSON file: the entries in memory, loaded from and saved
// to the file. Free of GTK. Thread-safe: every member takes the store's lock.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/json/value.h"
#include "shell/result.h"

namespace shell::plugins {

class StoreFile {
 public:
  // Opens the store of a file. A missing file is an empty store; so is a file that does
  // not hold a JSON object, and such a file is left as it is until the store changes.
  // Any other read failure is an error. defaults: an object whose members reset() restores.
  static Result<std::unique_ptr<StoreFile>> open(std::filesystem::path path, json::Object defaults = {});

  const std::filesystem::path& path() const { return path_; }

  std::optional<json::Value> get(const std::string& key) const;
  void set(const std::string& key, json::Value value);
  bool has(const std::string& key) const;
  bool remove(const std::string& key);  // whether the key was there
  void clear();
  void reset();  // back to the defaults
  std::vector<std::string> keys() const;
  std::vector<json::Value> values() const;
  std::vector<std::pair<std::string, json::Value>> entries() const;
  size_t length() const;

  // Reads the file again, replacing the entries (a missing or corrupt file: empty).
  Result<void> reload();
  // Writes the entries to the file atomically: a temporary file beside it, then rename.
  // Creates the file's folder when missing.
  Result<void> save();
  // Saves only when there are changes not yet written.
  Result<void> save_if_changed();

 private:
  StoreFile(std::filesystem::path path, json::Object defaults)
      : path_(std::move(path)), defaults_(std::move(defaults)) {}
  Result<void> read_locked();
  Result<void> write_locked();

  std::filesystem::path path_;
  json::Object defaults_;
  mutable std::mutex mutex_;
  json::Object entries_;
  bool changed_ = false;
};

}  // namespace shell::plugins
