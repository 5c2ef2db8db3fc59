#include "src/mail/password_masking.h"

#include <algorithm>
#include <vector>

namespace mail {
namespace {

constexpr std::string_view kMask = "***";

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A full-width digit or Latin letter (U+FF10-U+FF19, U+FF21-U+FF3A, U+FF41-U+FF5A) in
// its three UTF-8 bytes.
bool is_fullwidth_alnum(std::string_view c) {
  if (c.size() != 3 || c[0] != '\xEF') return false;
  const auto b1 = static_cast<unsigned char>(c[1]);
  const auto b2 = static_cast<unsigned char>(c[2]);
  return (b1 == 0xBC && ((b2 >= 0x90 && b2 <= 0x99) || (b2 >= 0xA1 && b2 <= 0xBA))) ||
         (b1 == 0xBD && b2 >= 0x81 && b2 <= 0x9A);
}

// True when text[from, to) stands as a whole token: the characters on both sides, if
// any, are no Latin letters or digits (ASCII or full-width). Blanks of every kind,
// punctuation, CJK characters and their punctuation all bound a token.
bool stands_alone(std::string_view text, std::size_t from, std::size_t to) {
  const bool alnum_before =
      from > 0 && (is_ascii_alnum(text[from - 1]) || (from >= 3 && is_fullwidth_alnum(text.substr(from - 3, 3))));
  const bool alnum_after = to < text.size() && (is_ascii_alnum(text[to]) || is_fullwidth_alnum(text.substr(to, 3)));
  return !alnum_before && !alnum_after;
}

// One form of the password to look for and what replaces it.
struct Form {
  std::string text;
  std::string_view mask;
  bool token;  // only where it stands as a whole token
};

std::vector<Form> forms_of(std::string_view password, const std::string& literal_header) {
  std::vector<Form> forms;
  auto add_token = [&](std::string_view text) {
    if (text.empty()) return;
    if (std::none_of(forms.begin(), forms.end(), [&](const Form& f) { return f.token && f.text == text; })) {
      forms.push_back({std::string(text), kMask, true});
    }
  };
  const std::string as_quoted = quoted(password);
  if (quotable(password)) forms.push_back({as_quoted, "\"***\"", false});
  add_token(literal_header);  // a literal's length alone, as an echo cut at its line end shows it
  add_token(password);
  add_token(std::string_view(as_quoted).substr(1, as_quoted.size() - 2));
  if (std::any_of(password.begin(), password.end(), is_line_end)) {
    for (std::size_t start = 0; start < password.size();) {
      std::size_t end = start;
      while (end < password.size() && !is_line_end(password[end])) ++end;
      add_token(password.substr(start, end - start));
      start = end + 1;
    }
  }
  // The longest form first, so that a line never cuts into the whole password.
  std::stable_sort(forms.begin(), forms.end(), [](const Form& a, const Form& b) { return a.text.size() > b.text.size(); });
  return forms;
}

// Bytes of the literal LOGIN sent that start at `at`: "{n}" then the password after any
// line ends or blanks; 0 when none starts there.
std::size_t literal_at(std::string_view text, std::size_t at, std::string_view header, std::string_view password) {
  if (text.compare(at, header.size(), header) != 0) return 0;
  std::size_t end = at + header.size();
  while (end < text.size() && (text[end] == ' ' || text[end] == '\t' || is_line_end(text[end]))) ++end;
  return text.compare(end, password.size(), password) == 0 ? end + password.size() - at : 0;
}

}  // namespace

bool quotable(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return b >= 0x20 && b < 0x7F;
  });
}

std::string quoted(std::string_view value) {
  std::string out = "\"";
  for (char c : value) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string mask_password(std::string_view text, std::string_view password) {
  if (password.empty()) return std::string(text);
  const std::string literal_header = quotable(password) ? "" : "{" + std::to_string(password.size()) + "}";
  const std::vector<Form> forms = forms_of(password, literal_header);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (!literal_header.empty()) {
      if (const std::size_t n = literal_at(text, i, literal_header, password); n > 0) {
        out += kMask;
        i += n;
        continue;
      }
    }
    const auto form = std::find_if(forms.begin(), forms.end(), [&](const Form& f) {
      if (text.compare(i, f.text.size(), f.text) != 0) return false;
      return !f.token || stands_alone(text, i, i + f.text.size());
    });
    if (form == forms.end()) {
      out.push_back(text[i++]);
    } else {
      out += form->mask;
      i += form->text.size();
    }
  }
  return out;
}

}  // namespace mail
