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

constexpr std::size_t kPiece = 64 * 1024;  // the most uudecode_in_pieces hands out at once

// A data line the walk has checked: the characters after its length character (a sender's
// padding past whole groups of four removed) and the number of bytes they stand for.
struct DataLine {
  std::string_view chars;
  std::size_t count;
};

// Checks one data line (its length character first, line end removed): no more characters
// than whole groups of four for its byte count, blanks past them aside, and every one of
// them in the alphabet.
shell::Result<DataLine> check_line(std::string_view line, std::size_t number) {
  const int length = sextet(line.front());
  if (length < 0) return shell::fail(at_line(number) + " has a character outside the uuencode alphabet");
  const auto count = static_cast<std::size_t>(length);
  std::string_view data = line.substr(1);
  const std::size_t whole = (count + 2) / 3 * 4;  // characters of `count` bytes in whole groups of four
  if (data.size() > whole && trim_end(data).size() <= whole) data = data.substr(0, whole);
  if (data.size() > whole) {
    return shell::fail(at_line(number) + " holds " + std::to_string(data.size()) + " characters for " +
                       std::to_string(count) + " bytes");
  }
  if (std::any_of(data.begin(), data.end(), [](char c) { return sextet(c) < 0; })) {
    return shell::fail(at_line(number) + " has a character outside the uuencode alphabet");
  }
  return DataLine{data, count};
}

// Appends the bytes of a checked line. Blanks stand for zero bits, and relays strip them from
// the ends of lines: characters missing at the end are read as blanks, so a line of 45 zero
// bytes may come as its length character alone.
void append_bytes(const DataLine& line, std::string& out) {
  const std::size_t need = (line.count * 4 + 2) / 3;  // characters that carry `count` bytes
  std::uint32_t bits = 0;
  int held = 0;  // bits in `bits` not yet written out
  std::size_t written = 0;
  for (std::size_t i = 0; i < std::max(line.chars.size(), need); ++i) {
    const int value = i < line.chars.size() ? sextet(line.chars[i]) : 0;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    held += 6;
    if (held >= 8 && written < line.count) {
      held -= 8;
      out.push_back(static_cast<char>((bits >> held) & 0xFF));
      ++written;
    }
    bits &= 0xFF;  // the bits not yet written out fit in the low byte
  }
}

// The one walk over a body: each data line is checked, then handed to `take` in order. The
// first failing line ends the walk.
template <class Take>
shell::Result<void> walk(std::string_view body, Take&& take) {
  enum class Stage { BeforeBegin, Data, AfterLengthZero } stage = Stage::BeforeBegin;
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
    if (trimmed == "end") return {};
    const bool length_zero = trimmed.empty() || trimmed == "`";
    if (stage == Stage::AfterLengthZero) {
      if (!length_zero) return shell::fail(at_line(number) + " follows the line of length 0");
      continue;
    }
    if (length_zero) {
      stage = Stage::AfterLengthZero;
      continue;
    }
    auto checked = check_line(line, number);
    if (!checked) return std::move(checked).take_error();
    take(*checked);
  }
  if (stage == Stage::BeforeBegin) return shell::fail("the uuencoded data has no \"begin\" line");
  return shell::fail("the uuencoded data has no \"end\" line");
}

}  // namespace

shell::Result<std::string> uudecode(std::string_view body) {
  std::string out;
  auto walked = walk(body, [&](const DataLine& line) { append_bytes(line, out); });
  if (!walked) return std::move(walked).take_error();
  return out;
}

shell::Result<std::uint64_t> uudecoded_size(std::string_view body) {
  std::uint64_t size = 0;
  auto walked = walk(body, [&](const DataLine& line) { size += line.count; });
  if (!walked) return std::move(walked).take_error();
  return size;
}

shell::Result<void> uudecode_in_pieces(std::string_view body, const std::function<void(std::string_view)>& take) {
  std::string piece;
  auto walked = walk(body, [&](const DataLine& line) {
    if (piece.size() + line.count > kPiece) {
      take(piece);
      piece.clear();
    }
    append_bytes(line, piece);
  });
  if (!walked) return walked;
  if (!piece.empty()) take(piece);
  return {};
}

}  // namespace mail
