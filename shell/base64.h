// Base64 of RFC 4648: standard alphabet, "=" padding, one line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace shell {

constexpr std::size_t base64_length(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

// Writes base64_length(in.size()) characters to out.
void base64_encode(std::string_view in, char* out);

std::string base64_encode(std::string_view in);

}  // namespace shell
