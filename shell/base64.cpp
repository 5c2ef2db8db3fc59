#include "shell/base64.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace shell {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters for every 12-bit value: three input bytes take two look-ups.
struct PairTable {
  std::array<std::uint16_t, 4096> pairs{};
  constexpr PairTable() {
    for (unsigned v = 0; v < 4096; ++v) {
      // Stored in memory order: first character at the lower address (little endian).
      pairs[v] = static_cast<std::uint16_t>(static_cast<unsigned char>(kAlphabet[v >> 6]) |
                                            (static_cast<unsigned char>(kAlphabet[v & 63]) << 8));
    }
  }
};
constexpr PairTable kTable;

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the pair table is laid out for little endian");

// The six bytes at p as a big-endian number, read with one eight-byte load.
inline std::uint64_t load_be48(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v) >> 16;
}

}  // namespace

void base64_encode(std::string_view in, char* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  std::size_t n = in.size();
  // Six bytes → eight characters per step, written as one 64-bit store (while eight
  // bytes may still be loaded).
#pragma GCC unroll 4
  while (n >= 8) {
    const std::uint64_t v = load_be48(p);
    const std::uint64_t word = std::uint64_t{kTable.pairs[(v >> 36) & 0xfff]} |
                               (std::uint64_t{kTable.pairs[(v >> 24) & 0xfff]} << 16) |
                               (std::uint64_t{kTable.pairs[(v >> 12) & 0xfff]} << 32) |
                               (std::uint64_t{kTable.pairs[v & 0xfff]} << 48);
    std::memcpy(out, &word, 8);
    out += 8;
    p += 6;
    n -= 6;
  }
  while (n >= 3) {
    const unsigned v = (unsigned{p[0]} << 16) | (unsigned{p[1]} << 8) | p[2];
    std::memcpy(out, &kTable.pairs[v >> 12], 2);
    std::memcpy(out + 2, &kTable.pairs[v & 0xfff], 2);
    out += 4;
    p += 3;
    n -= 3;
  }
  if (n == 1) {
    out[0] = kAlphabet[p[0] >> 2];
    out[1] = kAlphabet[(p[0] & 3) << 4];
    out[2] = '=';
    out[3] = '=';
  } else if (n == 2) {
    out[0] = kAlphabet[p[0] >> 2];
    out[1] = kAlphabet[((p[0] & 3) << 4) | (p[1] >> 4)];
    out[2] = kAlphabet[(p[1] & 15) << 2];
    out[3] = '=';
  }
}

std::string base64_encode(std::string_view in) {
  std::string out(base64_length(in.size()), '\0');
  base64_encode(in, out.data());
  return out;
}

}  // namespace shell
