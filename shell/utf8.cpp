/*
 * Checks and repairs UTF-8 with one shared rule, sequence_length, which accepts only well-formed
 * sequences: no overlong forms, no surrogates, nothing above U+10FFFF. is_valid_utf8 steps over
 * whole sequences. The other two functions advance one byte past each position where no valid
 * sequence starts, so each such byte counts as one replacement.
 */
#include "shell/utf8.h"

namespace shell {
namespace {

// Length of the valid UTF-8 sequence at text[i], or 0 when there is none.
size_t sequence_length(std::string_view text, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) return 1;
  size_t n;
  // lo and hi bound the second byte. E0 needs A0 or more to rule out overlong forms, F0 needs 90
  // or more, and F4 stops at 8F so nothing passes U+10FFFF. For example, "\xE0\x80\x80" fails
  // because 0x80 is below 0xA0.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid.
  if (i + n > text.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return n;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    size_t n = sequence_length(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::size_t invalid_utf8_sequences(std::string_view text) {
  std::size_t invalid = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t n = sequence_length(text, i);
    invalid += n == 0;
    // For "\xE2\x82A", E2 fails because 'A' is not a continuation byte, then 0x82 fails as a lone
    // continuation byte, and 'A' is valid: the count is 2.
    i += n == 0 ? 1 : n;
  }
  return invalid;
}

std::string to_utf8_lossy(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t n = sequence_length(text, i);
    if (n == 0) {
      // U+FFFD in UTF-8, added once for each rejected byte.
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace shell
