// UTF-8 checks for texts that go to the page.
#pragma once

#include <string>
#include <string_view>

namespace shell {

bool is_valid_utf8(std::string_view text);

// The text with every invalid sequence replaced by U+FFFD, as a browser decodes it.
std::string to_utf8_lossy(std::string_view text);

// How many U+FFFD to_utf8_lossy puts in: 0 for valid UTF-8.
std::size_t invalid_utf8_sequences(std::string_view text);

}  // namespace shell
