/*
 * Tests the asset lookup used to serve the embedded front end. `resolve_asset` maps a page address
 * to an entry of a table ordered by path. It falls back to "/index.html" when that entry exists
 * and returns null when it does not. `percent_decode`, `content_type` and `decompress` are checked
 * on their own, the last against data compressed here with the Brotli encoder.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "shell/assets.h"

namespace {

using shell::EmbeddedFile;

// Sorted by path, as the packer writes it.
constexpr EmbeddedFile kTable[] = {
    {"/about.html", "about"},
    {"/assets/app-1a2b.js", "js"},
    {"/docs/index.html", "docs index"},
    {"/index.html", "index"},
    {"/logo.svg", "svg"},
    {"/中文.txt", "chinese"},
};

// The cases show the resolution steps. Escapes are decoded and a trailing "/" is dropped. The
// exact key is tried, then key + ".html", then key + "/index.html", and only then the start page.
// A malformed escape stays literal, so "/bad%zzescape" finds no entry and lands on the start page.
TEST(AssetLookup, ResolvesAddressesWithFallbacks) {
  struct Case {
    const char* address;
    const char* served;
  } cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/app-1a2b.js", "/assets/app-1a2b.js"},
      {"/about", "/about.html"},            // path + ".html"
      {"/about/", "/about.html"},           // trailing "/" dropped first
      {"/docs", "/docs/index.html"},        // path + "/index.html"
      {"/docs/", "/docs/index.html"},
      {"/logo%2Esvg", "/logo.svg"},         // escapes decoded
      {"/%E4%B8%AD%E6%96%87.txt", "/中文.txt"},
      {"/no/such/entry", "/index.html"},    // no entry: the start page
      {"/assets/missing.js", "/index.html"},
      {"/ABOUT.html", "/index.html"},       // exact keys only
      {"/bad%zzescape", "/index.html"},
  };
  for (const auto& c : cases) {
    const EmbeddedFile* file = shell::resolve_asset(kTable, c.address);
    ASSERT_NE(file, nullptr) << c.address;
    EXPECT_EQ(file->path, c.served) << c.address;
  }
}

// With no "/index.html" in the table, an unknown address yields null rather than some other entry,
// so callers must check for null; an empty table yields null even for "/".
TEST(AssetLookup, TableWithoutStartPageServesNothingUnknown) {
  constexpr EmbeddedFile table[] = {{"/a.js", "a"}};
  EXPECT_EQ(shell::resolve_asset(table, "/a.js")->path, "/a.js");
  EXPECT_EQ(shell::resolve_asset(table, "/b.js"), nullptr);
  EXPECT_EQ(shell::resolve_asset({}, "/"), nullptr);
}

// An escape is decoded only when "%" is followed by two hex digits, in either case ("%2f" gives
// "/"); a lone "%", one digit or a non-hex digit is copied through unchanged.
TEST(AssetLookup, PercentDecodeKeepsMalformedEscapes) {
  EXPECT_EQ(shell::percent_decode("a%20b%2fc"), "a b/c");
  EXPECT_EQ(shell::percent_decode("100%"), "100%");
  EXPECT_EQ(shell::percent_decode("%4"), "%4");
  EXPECT_EQ(shell::percent_decode("%g1x"), "%g1x");
}

// The type follows the extension of the last path segment, compared without case ("a.CSS" is CSS);
// a dot in a directory name, as in "/dir.v2/noext", is no extension, so the default type applies.
TEST(AssetLookup, ContentTypes) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html"},       {"/assets/a.js", "text/javascript"},
      {"/assets/a.mjs", "text/javascript"}, {"/assets/a.CSS", "text/css"},
      {"/logo.svg", "image/svg+xml"},     {"/i.png", "image/png"},
      {"/favicon.ico", "image/vnd.microsoft.icon"}, {"/m.json", "application/json"},
      {"/f.woff2", "font/woff2"},         {"/noext", "application/octet-stream"},
      {"/dir.v2/noext", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::content_type(c.path), c.type) << c.path;
}

// Compresses at maximum quality into a buffer sized by the encoder's worst-case bound plus slack;
// `size` goes in as the capacity and comes back as the bytes written, and the string is trimmed to
// it.
std::string brotli(const std::string& in) {
  std::string out(BrotliEncoderMaxCompressedSize(in.size()) + 16, '\0');
  std::size_t size = out.size();
  BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(),
                        reinterpret_cast<const std::uint8_t*>(in.data()), &size,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

TEST(AssetLookup, DecompressesEntries) {
  std::string big;
  for (int i = 0; i < 200000; ++i) big += static_cast<char>('a' + (i * 7919) % 26);  // > one output buffer
  // Covers an empty text, a short text with multi-byte UTF-8, and the large text; each must
  // round-trip byte for byte.
  for (const std::string& text : {std::string(), std::string("<!doctype html>税"), big}) {
    auto out = shell::decompress(brotli(text));
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(*out, text);
  }
  // A stream cut in half must be reported as an error, not returned as partial text; input that is
  // not Brotli at all must fail too.
  std::string corrupt = brotli(big);
  corrupt.resize(corrupt.size() / 2);
  EXPECT_FALSE(shell::decompress(corrupt));
  EXPECT_FALSE(shell::decompress("not brotli at all"));
}

}  // namespace
