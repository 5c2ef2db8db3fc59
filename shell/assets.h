// The embedded asset table: the front end's build output carried inside the program,
// each entry Brotli-compressed, and the lookup that maps a page address to an entry.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace shell {

// One embedded file. path begins with "/" ("/index.html", "/assets/x.js").
struct EmbeddedFile {
  std::string_view path;
  std::string_view data;
};

// Entries sorted by path (the packer writes them so).
using AssetTable = std::span<const EmbeddedFile>;

// Exact lookup of a key, or nullptr.
const EmbeddedFile* find_asset(AssetTable table, std::string_view key);

// The entry that serves a page address path (as it appears in the URI, possibly
// percent-encoded): a trailing "/" dropped, escapes decoded, empty → "index.html";
// then path, path + ".html", path + "/index.html"; else "/index.html" (nullptr only
// when the table has no "/index.html" either).
const EmbeddedFile* resolve_asset(AssetTable table, std::string_view uri_path);

// Decodes %XX escapes; a malformed escape is kept as written.
std::string percent_decode(std::string_view s);

// The Content-Type for a file name's extension (case-insensitive).
std::string_view content_type(std::string_view path);

// Brotli decompression of an entry's data.
Result<std::string> decompress(std::string_view data);

}  // namespace shell
