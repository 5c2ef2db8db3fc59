// How LOGIN writes the password, and how a server's text is cleaned of it before it goes
// into an error text. Pure functions over bytes.
#pragma once

#include <string>
#include <string_view>

namespace mail {

// True when every byte may stand in a quoted string; otherwise the value goes as a
// literal, so that no byte can end the argument or start another command.
bool quotable(std::string_view value);

// The quoted string: the value in double quotes, a backslash before each quote and backslash.
std::string quoted(std::string_view value);

// The text with the password replaced by "***" wherever it stands as itself, and nowhere
// else, so the server's own words stay whole:
//   - the quoted string LOGIN sent (quotes and escapes as sent) becomes "\"***\"";
//   - the literal LOGIN sent ("{n}", line ends or blanks, the bytes) becomes "***", so
//     the length is hidden as well;
//   - the password, its escaped form, each line of a password with line breaks whatever
//     their length, and the literal's "{n}", where they stand as a whole token: where
//     the characters on both sides (if any) are no Latin letters or digits, ASCII or
//     full-width. Blanks of every kind (U+3000 too), punctuation, CJK characters and CJK
//     punctuation bound a token, so "登录失败：secret8。" and "密码secret8错误" hide it.
std::string mask_password(std::string_view text, std::string_view password);

}  // namespace mail
