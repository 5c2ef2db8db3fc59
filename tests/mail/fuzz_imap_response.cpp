// libFuzzer target: arbitrary server bytes through the response reader and every
// response reader function. No input may crash or trip a sanitizer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "src/mail/imap_response.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  mail::ResponseReader reader;
  // The first byte picks a chunk size, so frames are cut at every kind of place.
  const std::size_t chunk = size ? (data[0] % 17) + 1 : 1;
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    reader.feed(bytes.substr(at, chunk));
    for (;;) {
      auto next = reader.next();
      if (!next.ok() || !*next) break;
      mail::Frame& frame = **next;
      (void)mail::kind_of(frame);
      (void)mail::parse_status(frame);
      (void)mail::parse_capabilities(frame);
      (void)mail::parse_search(frame);
      (void)mail::parse_fetch(frame);
      (void)mail::excerpt(frame.texts.front());
    }
  }
  return 0;
}
