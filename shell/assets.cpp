/*
 * Serves the embedded front end. resolve_asset normalises a page path and tries candidate keys
 * through find_asset, which binary-searches the table. content_type picks the header from the
 * extension, and decompress expands an entry's Brotli data. percent_decode runs before the lookup,
 * so escaped and plain addresses reach the same key.
 */
#include "shell/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace shell {
namespace {

// Any non-hex character gives -1, which tells percent_decode to keep the escape as written.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

const EmbeddedFile* find_asset(AssetTable table, std::string_view key) {
  // lower_bound is only correct on a table sorted by path in ascending order; an unsorted table
  // can miss keys that are present.
  auto it = std::lower_bound(table.begin(), table.end(), key,
                             [](const EmbeddedFile& f, std::string_view k) { return f.path < k; });
  return it != table.end() && it->path == key ? &*it : nullptr;
}

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Both hex digits must exist, so a "%4" at the end is copied literally. For "a%20b", at i=1
    // hi=2 and lo=0 give 32 (a space); i becomes 3, and the loop's increment moves on to 'b'.
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

const EmbeddedFile* resolve_asset(AssetTable table, std::string_view uri_path) {
  // One trailing slash is dropped before decoding, so "/docs/" tries "/docs", "/docs.html" and
  // then "/docs/index.html". An encoded "%2F" at the end passes this check and survives decoding.
  if (uri_path.ends_with('/')) uri_path.remove_suffix(1);
  std::string path = percent_decode(uri_path);
  // A bare "/" has already lost its slash above, so it arrives here empty.
  if (path.empty() || path == "/") path = "/index.html";
  if (path.front() != '/') path.insert(path.begin(), '/');
  for (const std::string& key : {path, path + ".html", path + "/index.html"}) {
    if (const EmbeddedFile* file = find_asset(table, key)) return file;
  }
  // Any unknown address falls back to the index page; the result is nullptr only when that page is
  // absent as well.
  return find_asset(table, "/index.html");
}

std::string_view content_type(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kTypes{{
      {"html", "text/html"},
      {"htm", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/vnd.microsoft.icon"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"wasm", "application/wasm"},
      {"txt", "text/plain"},
      {"xml", "application/xml"},
      {"pdf", "application/pdf"},
  }};
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  // A dot before the last slash belongs to a folder name, so "/v1.2/readme" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  // Lowercased, so "LOGO.PNG" matches "png" in the linear scan.
  std::string ext(path.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const auto& [e, type] : kTypes) {
    if (e == ext) return type;
  }
  return "application/octet-stream";
}

Result<std::string> decompress(std::string_view data) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return fail("brotli: out of memory");
  std::string out;
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(data.data());
  std::size_t avail_in = data.size();
  std::array<std::uint8_t, 65536> buffer;
  BrotliDecoderResult result;
  // The loop repeats while the decoder reports a full output buffer; each pass appends
  // buffer.size() - avail_out bytes. Truncated input stops it with "needs more input", which the
  // check below reports as corrupt.
  do {
    std::uint8_t* next_out = buffer.data();
    std::size_t avail_out = buffer.size();
    result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - avail_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return fail("brotli: corrupt asset data");
  return out;
}

}  // namespace shell
