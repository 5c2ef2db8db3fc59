// The compact JSON writer.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "shell/json/json.h"

namespace json {

namespace {

// For each byte: 0 written as itself, else the letter of its short escape, or 'u'.
constexpr std::array<char, 256> make_escapes() {
  std::array<char, 256> escapes{};
  for (int c = 0; c < 0x20; ++c) escapes[c] = 'u';
  escapes['\b'] = 'b';
  escapes['\f'] = 'f';
  escapes['\n'] = 'n';
  escapes['\r'] = 'r';
  escapes['\t'] = 't';
  escapes['"'] = '"';
  escapes['\\'] = '\\';
  return escapes;
}

// Built at compile time; bytes from 0x80 upward stay 0 and are written as they are.
constexpr std::array<char, 256> kEscapes = make_escapes();

// Sixteen bytes at a time: GCC and Clang compile this to vector compares where the target has them.
using Bytes16 = unsigned char __attribute__((vector_size(16)));

// Whether any of the sixteen bytes at p needs escaping: below 0x20, '"' or '\\'.
bool any_escaped(const char* p) {
  Bytes16 bytes;
  // Reads sixteen bytes from p, so the caller must have at least sixteen readable bytes there.
  std::memcpy(&bytes, p, sizeof bytes);
  // Each lane of `hits` is all ones where its byte matches and zero elsewhere, so OR-ing the two
  // 64-bit halves finds any hit.
  const auto hits = (bytes < 0x20) | (bytes == '"') | (bytes == '\\');
  std::uint64_t halves[2];
  std::memcpy(halves, &hits, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

template <class I>
void append_integer(std::string& out, I i) {
  // Twenty-four characters hold any 64-bit integer, 20 digits plus a sign. `to_chars` writes no
  // terminator, so the output is cut at `result.ptr`.
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, i);
  out.append(buffer, result.ptr);
}

void write_value(std::string& out, const Value& value, bool sorted) {
  switch (value.kind()) {
    case Value::Kind::Null: out += "null"; return;
    case Value::Kind::Bool: out += value.as_bool() ? "true" : "false"; return;
    case Value::Kind::Int: append_integer(out, value.as_int()); return;
    case Value::Kind::UInt: append_integer(out, value.as_uint()); return;
    case Value::Kind::Float: out += number_text(value.as_float()); return;
    case Value::Kind::String: write_string(out, value.as_string()); return;
    case Value::Kind::Array: {
      out += '[';
      bool first = true;
      for (const Value& item : value.as_array()) {
        // Every item but the first is preceded by a comma, so the output has no spaces and no
        // trailing comma.
        if (!first) out += ',';
        first = false;
        write_value(out, item, sorted);
      }
      out += ']';
      return;
    }
    case Value::Kind::Object: {
      out += '{';
      bool first = true;
      auto write_member = [&](const Object::value_type& member) {
        if (!first) out += ',';
        first = false;
        write_string(out, member.first);
        out += ':';
        write_value(out, member.second, sorted);
      };
      // Unsorted output keeps the object's own iteration order.
      if (!sorted) {
        for (const auto& member : value.as_object()) write_member(member);
      } else {
        // Sorting pointers orders the members without copying them; keys are compared with the
        // string `<` operator.
        std::vector<const Object::value_type*> members;
        members.reserve(value.as_object().size());
        for (const auto& member : value.as_object()) members.push_back(&member);
        std::sort(members.begin(), members.end(), [](auto* a, auto* b) { return a->first < b->first; });
        for (const auto* member : members) write_member(*member);
      }
      out += '}';
      return;
    }
  }
}

}  // namespace

// Returns the index of the first byte that needs escaping, or the length when there is none. Whole
// 16-byte blocks are skipped first, then bytes one at a time: for "abc\n" no block fits, and the
// byte loop stops at 3.
std::size_t plain_prefix(std::string_view s) {
  std::size_t i = 0;
  while (i + 16 <= s.size() && !any_escaped(s.data() + i)) i += 16;
  while (i < s.size() && kEscapes[static_cast<unsigned char>(s[i])] == 0) ++i;
  return i;
}

void write_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (;;) {
    const std::size_t plain = plain_prefix(s);
    out.append(s.data(), plain);
    if (plain == s.size()) break;
    const unsigned char c = static_cast<unsigned char>(s[plain]);
    out += '\\';
    out += kEscapes[c];
    if (kEscapes[c] == 'u') {
      out += "00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
    // Drops the plain run and the escaped byte, then scans the rest of the string.
    s.remove_prefix(plain + 1);
  }
  out += '"';
}

std::string write(const Value& value) {
  std::string out;
  write_value(out, value, false);
  return out;
}

// Same output as `write`, except that the members of every object, at any depth, are written in
// key order.
std::string write_sorted(const Value& value) {
  std::string out;
  write_value(out, value, true);
  return out;
}

}  // namespace json
