// Hand-made PDF documents for the tests: well-formed fixtures and a corpus of broken
// and hostile ones.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace libtest {

// Objects numbered from 1 in the order added; build() writes a correct xref table.
class PdfBuilder {
 public:
  int add(std::string body);
  void set(int number, std::string body);
  std::string build(int root, std::string_view trailer_extra = "") const;

 private:
  std::vector<std::string> objects_;
};

// "<< /Length N extra >>\nstream\n" + data + "\nendstream"
std::string stream(std::string_view data, std::string_view extra = "");
// zlib (FlateDecode) compression of data.
std::string deflate(std::string_view data);

// One page per content stream, Helvetica as /F1.
std::string text_pdf(const std::vector<std::string>& page_contents);
// One page per content stream on a US Letter media box with a smaller crop box
// ("[x0 y0 x1 y1]").
std::string cropped_pdf(const std::vector<std::string>& page_contents, std::string_view crop_box);
// One page per text, typeset by Pango with embedded fonts (CJK, Arabic, Latin), as
// office programs write them.
std::string typeset_pdf(const std::vector<std::string>& pages);
// One page showing text given as UCS-2 big-endian hex ("53D17968") in STSong-Light, a
// standard Chinese font that the reader supplies: not embedded, Adobe-GB1 glyph ids
// reached through the UniGB-UCS2-H encoding.
std::string standard_chinese_font_pdf(std::string_view ucs2_hex);
// "BT /F1 24 Tf 72 720 Td (text) Tj ET"
std::string show_text(std::string_view text);
// A page holding one grey image and no text: a scanned page.
std::string scanned_pdf();

// The broken and hostile corpus: (name, bytes).
std::vector<std::pair<std::string, std::string>> hostile_pdfs();

}  // namespace libtest
