#include "src/mail/uudecode.h"

#include <algorithm>
#include <cstdint>

namespace mail {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_end(std::string_view s) {
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// The six bits a character stands for: " " to "`" ("`" and " " both 0); -1 for any other.
int sextet(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b < 0x20 || b > 0x60) return -1;
  return (b - 0x20) & 0x3F;
}

std::string at_line(std::size_t number) { return "uuencoded line " + std::to_string(number); }

// Appends the bytes of one data line (its length character first, line end removed). Blanks
// stand for zero bits, and relays strip them from the ends of lines: characters missing at the
// end are read as blanks, so a line of 45 zero bytes may come as its length character alone.
// Blanks past whole groups of four are a sender's padding.
shell::Result<void> decode_line(std::string_view line, std::size_t number, std::string& out) {
  const auto count = static_cast<std::size_t>(sextet(line.front()));
  std::string_view data = line.substr(1);
  const std::size_t need = (count * 4 + 2) / 3;  // characters that carry `count` bytes
  const std::size_t whole = (count + 2) / 3 * 4;  // the same in whole groups of four
  if (data.size() > whole && trim_end(data).size() <= whole) data = data.substr(0, whole);
  if (data.size() > whole) {
    return shell::fail(at_line(number) + " holds " + std::to_string(data.size()) + " characters for " +
                       std::to_string(count) + " bytes");
  }
  std::uint32_t bits = 0;
  int held = 0;  // bits in `bits` not yet written out
  std::size_t written = 0;
  for (std::size_t i = 0; i < std::max(data.size(), need); ++i) {
    const int value = i < data.size() ? sextet(data[i]) : 0;
    if (value < 0) return shell::fail(at_line(number) + " has a character outside the uuencode alphabet");
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    held += 6;
    if (held >= 8 && written < count) {
      held -= 8;
      out.push_back(static_cast<char>((bits >> held) & 0xFF));
      ++written;
    }
    bits &= 0xFF;  // the bits not yet written out fit in the low byte
  }
  return {};
}

}  // namespace

shell::Result<std::string> uudecode(std::string_view body) {
  enum class Stage { BeforeBegin, Data, AfterLengthZero } stage = Stage::BeforeBegin;
  std::string out;
  std::size_t number = 0;
  for (std::size_t start = 0; start < body.size();) {
    std::size_t stop = body.find('\n', start);
    if (stop == std::string_view::npos) stop = body.size();
    std::string_view line = body.substr(start, stop - start);
    start = stop + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    if (stage == Stage::BeforeBegin) {
      if (line.starts_with("begin ")) stage = Stage::Data;
      continue;
    }
    const std::string_view trimmed = trim_end(line);
    if (trimmed == "end") return out;
    const bool length_zero = trimmed.empty() || trimmed == "`";
    if (stage == Stage::AfterLengthZero) {
      if (!length_zero) return shell::fail(at_line(number) + " follows the line of length 0");
      continue;
    }
    if (length_zero) {
      stage = Stage::AfterLengthZero;
      continue;
    }
    if (sextet(line.front()) < 0) return shell::fail(at_line(number) + " has a character outside the uuencode alphabet");
    if (auto decoded = decode_line(line, number, out); !decoded) return std::move(decoded).take_error();
  }
  if (stage == Stage::BeforeBegin) return shell::fail("the uuencoded data has no \"begin\" line");
  return shell::fail("the uuencoded data has no \"end\" line");
}

}  // namespace mail
