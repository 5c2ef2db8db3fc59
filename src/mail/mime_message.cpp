#include "src/mail/mime_message.h"
#include "shell/utf8.h"
#include "src/mail/header_decoding.h"
#include "src/mail/uudecode.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <utility>

namespace mail {
namespace {

void init_gmime_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_mime_init();
    // An attached message is read as a plain part: its contents are then the bytes it was
    // sent as (transfer encoding removed), not a re-serialisation of a parsed message, and
    // the parts inside it are no entries of the flat list.
    for (const char* subtype : {"rfc822", "rfc2822", "global", "news"}) {
      g_mime_object_register_type("message", subtype, GMIME_TYPE_PART);
    }
  });
}

// The raw value (folded, undecoded) of the object's first header of that name.
const char* raw_header(GMimeObject* object, const char* name) {
  GMimeHeaderList* list = g_mime_object_get_header_list(object);
  GMimeHeader* header = list ? g_mime_header_list_get_header(list, name) : nullptr;
  if (!header) return nullptr;
  const char* raw = g_mime_header_get_raw_value(header);
  return raw ? raw : g_mime_header_get_value(header);
}

template <class T>
struct GObjectRef {
  T* p;
  explicit GObjectRef(T* object) : p(object) {}
  ~GObjectRef() {
    if (p) g_object_unref(p);
  }
  GObjectRef(const GObjectRef&) = delete;
  GObjectRef& operator=(const GObjectRef&) = delete;
};

void flatten(GMimeObject* object, std::vector<GMimeObject*>& out) {
  out.push_back(object);
  if (!GMIME_IS_MULTIPART(object)) return;
  auto* multipart = GMIME_MULTIPART(object);
  int count = g_mime_multipart_get_count(multipart);
  for (int i = 0; i < count; ++i) {
    if (GMimeObject* child = g_mime_multipart_get_part(multipart, i)) flatten(child, out);
  }
}

// The first mailbox in reading order, groups entered.
std::optional<std::string> first_mailbox(InternetAddressList* list) {
  if (!list) return std::nullopt;
  int count = internet_address_list_length(list);
  for (int i = 0; i < count; ++i) {
    InternetAddress* address = internet_address_list_get_address(list, i);
    if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
      const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
      return std::string(addr ? addr : "");
    }
    if (INTERNET_ADDRESS_IS_GROUP(address)) {
      if (auto found = first_mailbox(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)))) {
        return found;
      }
    }
  }
  return std::nullopt;
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string take_bytes(GMimeStream* memory) {
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory));
  return bytes ? std::string(reinterpret_cast<const char*>(bytes->data), bytes->len) : std::string();
}

// The part's contents as they stand in the message, transfer encoding not removed.
// Read straight into one string: a memory stream in between would hold up to twice as much.
std::string raw_contents(GMimeDataWrapper* content) {
  GMimeStream* stream = g_mime_data_wrapper_get_stream(content);
  if (!stream) return "";
  std::string raw;
  if (const gint64 length = g_mime_stream_length(stream); length > 0) raw.reserve(static_cast<std::size_t>(length));
  g_mime_stream_reset(stream);
  char buffer[16384];
  for (gssize n; (n = g_mime_stream_read(stream, buffer, sizeof buffer)) > 0;) {
    raw.append(buffer, static_cast<std::size_t>(n));
  }
  return raw;
}

// The part's body when it is uuencoded, which our own decoder reads; nullptr for any other
// part (GMime removes its transfer encoding).
GMimeDataWrapper* uuencoded_content(GMimeObject* part) {
  if (!GMIME_IS_PART(part)) return nullptr;
  GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
  if (!content || g_mime_data_wrapper_get_encoding(content) != GMIME_CONTENT_ENCODING_UUENCODE) return nullptr;
  return content;
}

// A stream that writes the part's decoded bytes into `out` as its contents are given: through
// a filter from the charset of a text part into UTF-8, or straight. A part that is no text,
// names no charset, names UTF-8 or names a charset nobody knows keeps its bytes as sent.
GMimeStream* contents_writer(GMimeObject* part, GMimeStream* out) {
  const char* charset = GMIME_IS_TEXT_PART(part) ? g_mime_object_get_content_type_parameter(part, "charset") : nullptr;
  GMimeFilter* to_utf8 =
      charset && !charset_reads_as_utf8(charset) ? g_mime_filter_charset_new(charset, "utf-8") : nullptr;
  if (!to_utf8) return GMIME_STREAM(g_object_ref(out));
  GMimeStream* filtered = g_mime_stream_filter_new(out);
  g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered), to_utf8);
  g_object_unref(to_utf8);
  return filtered;
}

GMimeMessage* construct_message(std::string_view raw) {
  GObjectRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(raw.data(), raw.size()));
  GObjectRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.p));
  GMimeParserOptions* options = g_mime_parser_options_new();
  // Chinese senders often put raw GBK bytes into headers and names.
  const char* fallback[] = {"utf-8", "gb18030", nullptr};
  g_mime_parser_options_set_fallback_charsets(options, fallback);
  GMimeMessage* message = g_mime_parser_construct_message(parser.p, options);
  g_mime_parser_options_free(options);
  return message;
}

// True when the data's last line is a boundary line of one of the parts without a line
// end of its own ("--b--" at the very end).
bool ends_in_unended_boundary(std::string_view raw, const std::vector<GMimeObject*>& parts) {
  if (raw.empty() || raw.back() == '\n') return false;
  std::string_view last = raw.substr(raw.rfind('\n') + 1);  // npos + 1: the whole text
  while (!last.empty() && (last.back() == ' ' || last.back() == '\t' || last.back() == '\r')) last.remove_suffix(1);
  return std::any_of(parts.begin(), parts.end(), [&](GMimeObject* part) {
    if (!GMIME_IS_MULTIPART(part)) return false;
    // The header's own parameter: g_mime_multipart_get_boundary would invent a boundary
    // for a container without one and write it into the header, which GMime then
    // re-encodes (without end, for some long odd parameters).
    const char* boundary = g_mime_object_get_content_type_parameter(part, "boundary");
    if (!boundary) return false;
    const std::string line = std::string("--") + boundary;
    return last == line || last == line + "--";
  });
}

}  // namespace

std::optional<MimeMessage> MimeMessage::parse(std::string_view raw) {
  init_gmime_once();
  GMimeMessage* message = construct_message(raw);
  if (!message) return std::nullopt;
  MimeMessage parsed(message);
  // Before a boundary line that ends the data without a line end, GMime takes only the
  // "\n" of the line end in front of it, and the part before it would keep a stray "\r":
  // such a message is read again with its last line ended as the line before it is.
  if (ends_in_unended_boundary(raw, parsed.parts_)) {
    const std::size_t line_start = raw.rfind('\n') + 1;
    const bool crlf = line_start >= 2 && raw[line_start - 2] == '\r';
    if (GMimeMessage* again = construct_message(std::string(raw) + (crlf ? "\r\n" : "\n"))) return MimeMessage(again);
  }
  return parsed;
}

MimeMessage::MimeMessage(GMimeMessage* message) : message_(message) {
  if (GMimeObject* top = g_mime_message_get_mime_part(message_)) flatten(top, parts_);
}

MimeMessage::MimeMessage(MimeMessage&& other) noexcept
    : message_(std::exchange(other.message_, nullptr)), parts_(std::move(other.parts_)) {}

MimeMessage& MimeMessage::operator=(MimeMessage&& other) noexcept {
  if (this != &other) {
    if (message_) g_object_unref(message_);
    message_ = std::exchange(other.message_, nullptr);
    parts_ = std::move(other.parts_);
  }
  return *this;
}

MimeMessage::~MimeMessage() {
  if (message_) g_object_unref(message_);
}

std::optional<std::string> MimeMessage::subject() const {
  const char* raw = raw_header(GMIME_OBJECT(message_), "Subject");
  if (!raw) return std::nullopt;
  return decode_header_text(raw);
}

std::string MimeMessage::from_address() const {
  std::optional<std::string> address = first_mailbox(g_mime_message_get_from(message_));
  if (address && !address->empty() && address->find("=?") == std::string::npos) return shell::to_utf8_lossy(*address);
  // Some senders encode the whole From header, address included, as one encoded word:
  // the addresses are read again from the decoded text.
  const char* raw = raw_header(GMIME_OBJECT(message_), "From");
  if (raw && std::string_view(raw).find("=?") != std::string_view::npos) {
    const std::string decoded = decode_header_text(raw);
    if (InternetAddressList* list = internet_address_list_parse(nullptr, decoded.c_str())) {
      std::optional<std::string> again = first_mailbox(list);
      g_object_unref(list);
      if (again && !again->empty()) return shell::to_utf8_lossy(*again);
    }
  }
  return shell::to_utf8_lossy(address.value_or(""));
}

std::string MimeMessage::date_rfc3339() const {
  GDateTime* date = g_mime_message_get_date(message_);
  if (!date) return "";
  char text[64];
  int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", g_date_time_get_year(date),
                        g_date_time_get_month(date), g_date_time_get_day_of_month(date),
                        g_date_time_get_hour(date), g_date_time_get_minute(date), g_date_time_get_second(date));
  std::string out(text, static_cast<std::size_t>(n));
  long long minutes = g_date_time_get_utc_offset(date) / G_TIME_SPAN_MINUTE;
  if (minutes == 0) return out + "Z";
  char sign = minutes < 0 ? '-' : '+';
  if (minutes < 0) minutes = -minutes;
  std::snprintf(text, sizeof text, "%c%02lld:%02lld", sign, minutes / 60, minutes % 60);
  return out + text;
}

std::optional<std::string> MimeMessage::part_filename(std::size_t i) const {
  GMimeObject* part = parts_.at(i);
  if (const char* disposition = raw_header(part, "Content-Disposition")) {
    if (auto name = header_parameter(disposition, "filename")) return name;
  }
  if (const char* type = raw_header(part, "Content-Type")) return header_parameter(type, "name");
  return std::nullopt;
}

std::string MimeMessage::part_media_text(std::size_t i) const {
  GMimeObject* part = parts_.at(i);
  const char* header = g_mime_object_get_header(part, "Content-Type");
  if (!header) return "";
  // The parser fills in a subtype the header never had, so a bare type is read here.
  std::string_view raw(header);
  raw = raw.substr(0, raw.find(';'));
  while (!raw.empty() && std::isspace(static_cast<unsigned char>(raw.front()))) raw.remove_prefix(1);
  while (!raw.empty() && std::isspace(static_cast<unsigned char>(raw.back()))) raw.remove_suffix(1);
  if (raw.find('/') == std::string_view::npos) return shell::to_utf8_lossy(lower_ascii(raw));
  GMimeContentType* type = g_mime_object_get_content_type(part);
  const char* media = g_mime_content_type_get_media_type(type);
  const char* sub = g_mime_content_type_get_media_subtype(type);
  std::string text = lower_ascii(media ? media : "");
  if (sub && *sub) text += "/" + lower_ascii(sub);
  return shell::to_utf8_lossy(text);
}

shell::Result<std::string> MimeMessage::part_contents(std::size_t i) const {
  GMimeObject* part = parts_.at(i);
  if (!GMIME_IS_PART(part)) return std::string();  // a container
  GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
  if (!content) return std::string();
  std::string bytes;
  if (uuencoded_content(part)) {
    // GMime's uudecoder loses data on CRLF line ends and says nothing of a cut body.
    auto decoded = uudecode(raw_contents(content));
    if (!decoded) return std::move(decoded).take_error();
    bytes = std::move(*decoded);
  } else {
    GObjectRef<GMimeStream> memory(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(content, memory.p);
    bytes = take_bytes(memory.p);
  }
  GObjectRef<GMimeStream> memory(g_mime_stream_mem_new());
  GObjectRef<GMimeStream> writer(contents_writer(part, memory.p));
  if (writer.p == memory.p) return bytes;
  g_mime_stream_write(writer.p, bytes.data(), bytes.size());
  g_mime_stream_flush(writer.p);
  return take_bytes(memory.p);
}

shell::Result<std::uint64_t> MimeMessage::part_size(std::size_t i) const {
  GMimeObject* part = parts_.at(i);
  GMimeDataWrapper* content = uuencoded_content(part);
  if (!content) {
    auto contents = part_contents(i);
    if (!contents) return std::move(contents).take_error();
    return std::uint64_t{contents->size()};
  }
  const std::string raw = raw_contents(content);
  GObjectRef<GMimeStream> counter(g_mime_stream_null_new());
  GObjectRef<GMimeStream> writer(contents_writer(part, counter.p));
  if (writer.p == counter.p) return uudecoded_size(raw);
  // A text part's bytes go through the conversion a piece at a time; the filter carries a
  // character cut between two pieces over to the next.
  auto walked = uudecode_in_pieces(raw, [&](std::string_view piece) {
    g_mime_stream_write(writer.p, piece.data(), piece.size());
  });
  if (!walked) return std::move(walked).take_error();
  g_mime_stream_flush(writer.p);
  return std::uint64_t{GMIME_STREAM_NULL(counter.p)->written};
}

}  // namespace mail
