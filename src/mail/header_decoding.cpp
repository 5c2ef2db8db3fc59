#include "src/mail/header_decoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <tuple>
#include <utility>
#include <vector>

#include "shell/utf8.h"

namespace mail {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lower(x) == lower(y);
         });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// The value with its folding line breaks taken out.
std::string unfold(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (char c : raw) {
    if (c != '\r' && c != '\n') out.push_back(c);
  }
  return out;
}

// Invisible characters that change how a name reads: bidirectional embeddings,
// overrides, isolates and marks, zero-width characters and the byte-order mark.
bool is_invisible_format(char32_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x061C || c == 0x200E ||
         c == 0x200F || (c >= 0x200B && c <= 0x200D) || c == 0x2060 || c == 0xFEFF;
}

// Drops C0 controls (a tab only when in_name), DEL and C1 controls from valid UTF-8; from
// a name also the invisible format characters above.
std::string drop_controls(std::string text, bool in_name) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 && (in_name || b != '\t')) continue;
    if (b == 0x7F) continue;
    if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      ++i;  // U+0080 to U+009F
      continue;
    }
    // The format characters are two bytes (U+061C, lead D8) or three (lead E2 or EF).
    const std::size_t n = b == 0xD8 ? 2 : (b == 0xE2 || b == 0xEF) ? 3 : 0;
    if (in_name && n > 0 && i + n <= text.size()) {
      char32_t c = b & (n == 2 ? 0x1F : 0x0F);
      for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      if (is_invisible_format(c)) {
        i += n - 1;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// One iconv converter per charset and thread, opened on first use and kept: opening one
// loads the charset's module, which a search would otherwise do for every header. A name
// iconv does not know is remembered as such. Past kMaxConverters names (a hostile mail
// may invent any number) the cache starts afresh.
class Converters {
 public:
  Converters() = default;
  Converters(const Converters&) = delete;
  Converters& operator=(const Converters&) = delete;
  ~Converters() { clear(); }

  // The converter from `charset` to UTF-8 in its initial state; nullopt when unknown.
  std::optional<iconv_t> get(const char* charset) {
    auto found = std::find_if(open_.begin(), open_.end(), [&](const auto& e) { return e.first == charset; });
    if (found == open_.end()) {
      if (open_.size() >= kMaxConverters) clear();
      open_.emplace_back(charset, iconv_open("UTF-8", charset));
      found = std::prev(open_.end());
    }
    if (found->second == kNone) return std::nullopt;
    iconv(found->second, nullptr, nullptr, nullptr, nullptr);
    return found->second;
  }

 private:
  static constexpr std::size_t kMaxConverters = 32;
  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
  void clear() {
    for (auto& [name, cd] : open_) {
      if (cd != kNone) iconv_close(cd);
    }
    open_.clear();
  }
  std::vector<std::pair<std::string, iconv_t>> open_;
};

// Converts with iconv, every sequence the charset does not allow replaced by U+FFFD.
// nullopt when iconv does not know the charset. `replaced` counts the replacements. What
// iconv returns is checked as well: glibc reads some labels with junk in them as UTF-8,
// whose decoder lets lead bytes beyond U+10FFFF through.
std::optional<std::string> iconv_to_utf8(std::string_view bytes, const char* charset, std::size_t& replaced) {
  thread_local Converters converters;
  const std::optional<iconv_t> opened = converters.get(charset);
  if (!opened) return std::nullopt;
  const iconv_t cd = *opened;
  std::string out;
  out.reserve(bytes.size() * 3 / 2 + 8);
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char buffer[1024];
  replaced = 0;
  while (in_left > 0) {
    char* o = buffer;
    std::size_t o_left = sizeof buffer;
    const std::size_t done = iconv(cd, &in, &in_left, &o, &o_left);
    out.append(buffer, static_cast<std::size_t>(o - buffer));
    if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // EILSEQ (a byte the charset does not allow here) or EINVAL (cut short at the end).
      out += kReplacement;
      ++replaced;
      ++in;
      --in_left;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  char* o = buffer;
  std::size_t o_left = sizeof buffer;
  iconv(cd, nullptr, nullptr, &o, &o_left);  // a stateful charset's closing sequence
  out.append(buffer, static_cast<std::size_t>(o - buffer));
  return shell::to_utf8_lossy(out);
}

// Bytes without a charset we can name: UTF-8 when valid, else GB18030 when valid, else
// the reading with fewer bad sequences (UTF-8 on a tie).
std::string unlabelled_to_utf8(std::string_view bytes) {
  const std::size_t bad_utf8 = shell::invalid_utf8_sequences(bytes);
  if (bad_utf8 == 0) return std::string(bytes);
  std::size_t bad_gb = 0;
  auto gb = iconv_to_utf8(bytes, "GB18030", bad_gb);
  if (gb && bad_gb < bad_utf8) return *gb;
  return shell::to_utf8_lossy(bytes);
}

// The iconv names to try for a charset label, best first; empty for "no real charset".
std::vector<const char*> iconv_names(const std::string& label) {
  static const char* const kGb[] = {"gb2312", "gbk", "gb18030", "cp936", "ms936", "windows-936", "x-gbk",
                                    "euc-cn", "x-euc-cn", "gb_2312-80", "csgb2312", "chinese", "iso-ir-58"};
  static const char* const kBig5[] = {"big5", "big-5", "cn-big5", "x-x-big5", "csbig5", "cp950", "x-big5",
                                      "big5-hkscs"};
  if (std::find(std::begin(kGb), std::end(kGb), label) != std::end(kGb)) return {"GB18030"};
  if (std::find(std::begin(kBig5), std::end(kBig5), label) != std::end(kBig5)) return {"CP950", "BIG5-HKSCS"};
  if (label == "iso-8859-1" || label == "latin1" || label == "iso_8859-1" || label == "l1") return {"CP1252"};
  return {};
}

// The label of an encoded word or an RFC 2231 value: lower case, language dropped.
std::string charset_key(std::string_view charset) {
  return lower_ascii(charset.substr(0, charset.find('*')));
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string decode_base64(std::string_view text) {
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else continue;  // padding and stray bytes
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    if (++count == 4) {
      out.push_back(static_cast<char>(bits >> 16));
      out.push_back(static_cast<char>(bits >> 8));
      out.push_back(static_cast<char>(bits));
      bits = 0;
      count = 0;
    }
  }
  // Without padding: two or three sextets left still carry one or two bytes.
  if (count == 2) out.push_back(static_cast<char>(bits >> 4));
  if (count == 3) {
    out.push_back(static_cast<char>(bits >> 10));
    out.push_back(static_cast<char>(bits >> 2));
  }
  return out;
}

std::string decode_q(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '_') {
      out.push_back(' ');
    } else if (c == '=' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Percent-decoding of an RFC 2231 value; a "%" without two hex digits stays as it is.
std::string decode_percent(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

struct EncodedWord {
  std::string charset;  // charset_key form
  std::string bytes;    // decoded, not yet converted
  std::size_t end = 0;  // just after "?="
};

// The encoded word that starts at `at` ("=?"), if one does.
std::optional<EncodedWord> encoded_word_at(std::string_view text, std::size_t at) {
  if (text.compare(at, 2, "=?") != 0) return std::nullopt;
  const std::size_t charset_start = at + 2;
  const std::size_t q1 = text.find('?', charset_start);
  if (q1 == std::string_view::npos || q1 == charset_start || q1 - charset_start > 64) return std::nullopt;
  const std::string_view charset = text.substr(charset_start, q1 - charset_start);
  if (std::any_of(charset.begin(), charset.end(), [](char c) { return c == ' ' || c == '\t' || c == '='; })) {
    return std::nullopt;
  }
  if (q1 + 2 >= text.size() || text[q1 + 2] != '?') return std::nullopt;
  const char encoding = lower(text[q1 + 1]);
  if (encoding != 'b' && encoding != 'q') return std::nullopt;
  const std::size_t payload_start = q1 + 3;
  const std::size_t q2 = text.find('?', payload_start);
  if (q2 == std::string_view::npos || q2 + 1 >= text.size() || text[q2 + 1] != '=') return std::nullopt;
  const std::string_view payload = text.substr(payload_start, q2 - payload_start);
  if (std::any_of(payload.begin(), payload.end(), is_blank)) return std::nullopt;
  return EncodedWord{charset_key(charset), encoding == 'b' ? decode_base64(payload) : decode_q(payload), q2 + 2};
}

// Converts bytes labelled with a charset_key.
std::string labelled_to_utf8(std::string_view bytes, const std::string& key) {
  if (key.empty()) return unlabelled_to_utf8(bytes);
  // Text in a named charset keeps every character it holds; a bad sequence costs only itself.
  if (charset_reads_as_utf8(key)) return shell::to_utf8_lossy(bytes);
  std::vector<const char*> names = iconv_names(key);
  if (names.empty()) names.push_back(key.c_str());
  std::optional<std::string> first;
  for (const char* name : names) {
    std::size_t replaced = 0;
    auto text = iconv_to_utf8(bytes, name, replaced);
    if (!text) continue;
    if (replaced == 0) return *text;
    if (!first) first = std::move(text);
  }
  return first ? *first : unlabelled_to_utf8(bytes);
}

// RFC 2047 decoding of a text already unfolded.
std::string decode_words(std::string_view text) {
  std::string out;
  std::string run_charset;  // the charset of the run of adjacent words being joined
  std::string run_bytes;
  bool in_run = false;
  std::size_t plain_start = 0;  // start of the text since the last word
  auto flush_run = [&] {
    if (in_run) out += labelled_to_utf8(run_bytes, run_charset);
    in_run = false;
    run_bytes.clear();
  };
  std::size_t at = 0;
  while ((at = text.find("=?", at)) != std::string_view::npos) {
    auto word = encoded_word_at(text, at);
    if (!word) {
      at += 2;
      continue;
    }
    const std::string_view between = text.substr(plain_start, at - plain_start);
    const bool adjacent = in_run && std::all_of(between.begin(), between.end(), is_blank);
    if (!adjacent) {
      flush_run();
      out += unlabelled_to_utf8(between);
    } else if (word->charset != run_charset) {
      flush_run();
    }
    if (!in_run) {
      in_run = true;
      run_charset = word->charset;
    }
    run_bytes += word->bytes;
    at = plain_start = word->end;
  }
  flush_run();
  out += unlabelled_to_utf8(text.substr(plain_start));
  return out;
}

// A parameter value as written: quoted (escapes removed) or up to the next ";".
struct RawParameter {
  std::string attribute;  // as written, e.g. "filename*0*"
  std::string value;
};

std::vector<RawParameter> split_parameters(std::string_view text) {
  std::vector<RawParameter> out;
  // Raw GBK or Big5 bytes: the second byte of a pair may be a backslash (GBK D5 5C is
  // "誠") and is no escape then.
  const bool byte_pairs = !shell::is_valid_utf8(text);
  std::size_t i = 0;
  // The type before the first ";" (quotes in it are stepped over).
  for (bool quoted = false; i < text.size(); ++i) {
    if (text[i] == '"') quoted = !quoted;
    if (text[i] == ';' && !quoted) break;
  }
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ';' || is_blank(text[i]))) ++i;
    const std::size_t name_start = i;
    while (i < text.size() && text[i] != '=' && text[i] != ';') ++i;
    if (i >= text.size() || text[i] == ';') continue;  // no value: skipped
    RawParameter p{std::string(trim(text.substr(name_start, i - name_start))), {}};
    ++i;  // '='
    while (i < text.size() && is_blank(text[i])) ++i;
    if (i < text.size() && text[i] == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (byte_pairs && b >= 0x81 && b <= 0xFE && i + 1 < text.size() &&
            static_cast<unsigned char>(text[i + 1]) >= 0x40) {
          p.value.push_back(text[i++]);
        } else if (text[i] == '\\' && i + 1 < text.size()) {
          ++i;
        }
        p.value.push_back(text[i]);
      }
      while (i < text.size() && text[i] != ';') ++i;  // the closing quote and anything after it
    } else {
      const std::size_t value_start = i;
      while (i < text.size() && text[i] != ';') ++i;
      p.value = std::string(trim(text.substr(value_start, i - value_start)));
    }
    out.push_back(std::move(p));
  }
  return out;
}

// "charset'language'rest" of an RFC 2231 value: the charset key, and rest.
std::pair<std::string, std::string_view> split_extended(std::string_view value) {
  const std::size_t q1 = value.find('\'');
  if (q1 == std::string_view::npos) return {"", value};
  const std::size_t q2 = value.find('\'', q1 + 1);
  if (q2 == std::string_view::npos) return {"", value};
  return {charset_key(value.substr(0, q1)), value.substr(q2 + 1)};
}

}  // namespace

bool charset_reads_as_utf8(std::string_view charset) {
  // Mailers running in the C locale write glibc's name of US-ASCII, "ANSI_X3.4-1968",
  // over UTF-8 text.
  static const char* const kNames[] = {"utf-8",          "utf8",           "us-ascii",  "ascii",
                                       "iso-ir-6",       "ansi_x3.4-1968", "ansi_x3.4-1986",
                                       "iso646-us",      "iso_646.irv:1991",
                                       "us",             "ibm367",         "cp367",     "csascii"};
  const std::string key = charset_key(charset);
  return std::any_of(std::begin(kNames), std::end(kNames), [&](const char* name) { return key == name; });
}

std::string charset_to_utf8(std::string_view bytes, std::string_view charset) {
  return labelled_to_utf8(bytes, charset_key(charset));
}

std::string decode_header_text(std::string_view raw) {
  const std::string unfolded = unfold(raw);
  const std::string_view text = trim(unfolded);
  return drop_controls(decode_words(text), false);
}

std::optional<std::string> header_parameter(std::string_view raw, std::string_view name) {
  struct Section {
    long number;
    bool encoded;
    std::string value;
  };
  std::optional<std::string> plain;
  std::optional<std::string> extended;  // name*=
  std::vector<Section> sections;        // name*N= and name*N*=
  for (RawParameter& p : split_parameters(unfold(raw))) {
    const std::string_view attribute = p.attribute;
    const std::size_t star = attribute.find('*');
    if (!equals_ignoring_case(attribute.substr(0, star), name)) continue;
    if (star == std::string_view::npos) {
      if (!plain) plain = std::move(p.value);
      continue;
    }
    std::string_view rest = attribute.substr(star + 1);
    if (rest.empty()) {
      if (!extended) extended = std::move(p.value);
      continue;
    }
    const bool encoded = rest.back() == '*';
    if (encoded) rest.remove_suffix(1);
    if (rest.empty() || rest.size() > 4 || !std::all_of(rest.begin(), rest.end(), [](char c) {
          return c >= '0' && c <= '9';
        })) {
      continue;
    }
    sections.push_back({std::stol(std::string(rest)), encoded, std::move(p.value)});
  }

  std::string text;
  if (extended) {
    auto [charset, rest] = split_extended(*extended);
    text = labelled_to_utf8(decode_percent(rest), charset);
  } else if (!sections.empty()) {
    std::stable_sort(sections.begin(), sections.end(),
                     [](const Section& a, const Section& b) { return a.number < b.number; });
    std::string charset;
    std::string bytes;
    bool any_encoded = false;
    for (std::size_t i = 0; i < sections.size(); ++i) {
      if (i > 0 && sections[i].number == sections[i - 1].number) continue;  // a repeated section
      std::string_view value = sections[i].value;
      if (sections[i].encoded) {
        if (!any_encoded && i == 0) std::tie(charset, value) = split_extended(value);
        any_encoded = true;
        bytes += decode_percent(value);
      } else {
        bytes += value;
      }
    }
    // Sections without any encoding may still hold encoded words (Outlook writes them so).
    text = any_encoded ? labelled_to_utf8(bytes, charset) : decode_words(trim(bytes));
  } else if (plain) {
    text = decode_words(trim(*plain));
  } else {
    return std::nullopt;
  }
  return drop_controls(std::move(text), true);
}

}  // namespace mail
