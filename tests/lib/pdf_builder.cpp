/*
 * Builds PDF bytes for tests. PdfBuilder keeps object bodies in order, numbers them from 1, and
 * build writes the header, each object, a cross-reference table of byte offsets and a trailer
 * naming the root. Free helpers wrap data in streams, compress it and produce text-drawing
 * content; the page helpers combine these into small documents, typeset_pdf renders text through
 * cairo and pango, and hostile_pdfs returns named malformed documents, most derived from one good
 * two-page document.
 */
#include "pdf_builder.h"

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <zlib.h>

#include <cstdio>
#include <random>
#include <stdexcept>

namespace libtest {

// The returned number is the object's 1-based position, used in "N 0 R" references, so numbers
// follow the order of add calls.
int PdfBuilder::add(std::string body) {
  objects_.push_back(std::move(body));
  return static_cast<int>(objects_.size());
}

// Replaces a body already added; at() throws out_of_range for a number not yet handed out, such as
// 0.
void PdfBuilder::set(int number, std::string body) { objects_.at(number - 1) = std::move(body); }

std::string PdfBuilder::build(int root, std::string_view trailer_extra) const {
  // The second line is a comment of non-ASCII bytes.
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    // Each offset is taken before the object is written, so the table points at its "N 0 obj"
    // line.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects_[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  // Entry 0 is the head of the free list with generation 65535, so the count is the object count
  // plus one.
  out += "xref\n0 " + std::to_string(objects_.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    // Each entry is exactly 20 bytes (ten-digit offset, space, five-digit generation, space, n,
    // space, newline); 21 leaves room for snprintf's terminating NUL.
    char line[21];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    out += line;
  }
  // trailer_extra goes in as-is before the closing >>; startxref gives the byte offset of the xref
  // keyword.
  out += "trailer\n<< /Size " + std::to_string(objects_.size() + 1) + " /Root " + std::to_string(root) + " 0 R " +
         std::string(trailer_extra) + ">>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::string stream(std::string_view data, std::string_view extra) {
  // /Length is data's byte count; the newline before endstream is not counted. extra is appended
  // to the dictionary.
  return "<< /Length " + std::to_string(data.size()) + " " + std::string(extra) + " >>\nstream\n" +
         std::string(data) + "\nendstream";
}

std::string deflate(std::string_view data) {
  // compressBound is the worst-case size; compress2 at level 9 writes the real size back into
  // size, and the string shrinks to it.
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                data.size(), 9) != Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  out.resize(size);
  return out;
}

// Draws with font resource F1 at 24 points from (72, 720); text goes in unescaped, so it must hold
// balanced parentheses and no backslashes to stay one string.
std::string show_text(std::string_view text) { return "BT /F1 24 Tf 72 720 Td (" + std::string(text) + ") Tj ET"; }

namespace {

// Catalog, page tree and pages; page i's resources and contents given, and the page's
// boxes ("[0 0 612 792]" its media box, perhaps followed by " /CropBox [...]").
std::string pages_pdf(const std::vector<std::string>& contents, const std::string& resources,
                      const std::string& media_box = "[0 0 612 792]") {
  PdfBuilder pdf;
  const int catalog = pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  // Reserves number 2 so the catalog's "2 0 R" holds; its body is set once the page numbers are
  // known.
  pdf.add("");  // the page tree, once the kids are known
  // One font object, shared by every page as F1.
  const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  std::string kids;
  for (const std::string& content : contents) {
    // Each page adds its stream then its page: for two pages, catalog 1, tree 2, font 3, streams 4
    // and 6, pages 5 and 7.
    const int stream_number = pdf.add(stream(content));
    const int page = pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox " + media_box + " /Contents " +
                             std::to_string(stream_number) + " 0 R /Resources << /Font << /F1 " +
                             std::to_string(font) + " 0 R >> " + resources + " >> >>");
    kids += std::to_string(page) + " 0 R ";
  }
  // With no contents, Kids is empty and /Count is 0.
  pdf.set(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>");
  return pdf.build(catalog);
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  // Reserving first avoids repeated growth for long repeats such as 200,000 brackets.
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// A one-page document whose page draws form 1 of a chain of forms.
std::string forms_pdf(const std::vector<std::string>& forms) {
  PdfBuilder pdf;
  const int catalog = pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  // Numbers are fixed by add order: catalog 1, tree 2, page 3, content 4, font 5, so form i is
  // object 6 + i, named Xi.
  const int first_form = 6;
  std::string xobjects;
  for (std::size_t i = 0; i < forms.size(); ++i) {
    xobjects += "/X" + std::to_string(i) + " " + std::to_string(first_form + i) + " 0 R ";
  }
  // Each form gets the page's resources, so any form can draw any other, itself included.
  const std::string resources = "<< /Font << /F1 5 0 R >> /XObject << " + xobjects + ">> >>";
  pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources " + resources + " >>");
  // The page draws X0 only; the rest are reached through the forms.
  pdf.add(stream("/X0 Do"));
  pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (const std::string& body : forms) {
    pdf.add(stream(body, "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources " + resources));
  }
  return pdf.build(catalog);
}

}  // namespace

std::string text_pdf(const std::vector<std::string>& page_contents) { return pages_pdf(page_contents, ""); }

std::string cropped_pdf(const std::vector<std::string>& page_contents, std::string_view crop_box) {
  // The crop box rides in the media box text, after the media box itself.
  return pages_pdf(page_contents, "", "[0 0 612 792] /CropBox " + std::string(crop_box));
}

std::string typeset_pdf(const std::vector<std::string>& pages) {
  std::string bytes;
  // Pages are 595 by 842 points; cairo hands output to the callback, which appends it to bytes.
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
      [](void* out, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes, 595, 842);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  // A family list with a fallback, at size 11.
  PangoFontDescription* font = pango_font_description_from_string("Noto Sans CJK JP, DejaVu Sans 11");
  pango_layout_set_font_description(layout, font);
  // Lines wrap at 500 points; each page's text starts at (40, 40) and ends with a page break.
  pango_layout_set_width(layout, 500 * PANGO_SCALE);
  for (const std::string& text : pages) {
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    cairo_move_to(cr, 40, 40);
    pango_cairo_show_layout(cr, layout);
    cairo_show_page(cr);
  }
  pango_font_description_free(font);
  g_object_unref(layout);
  cairo_destroy(cr);
  // bytes is complete only here: destroying the last reference to the surface finishes the PDF and
  // flushes it through the callback.
  cairo_surface_destroy(surface);
  return bytes;
}

// The hex text is shown with a Type0 font using a predefined CMap and a CID font with a descriptor
// but no embedded font program, so a reader must supply the glyphs itself. Objects are numbered 1
// to 7 in add order.
std::string standard_chinese_font_pdf(std::string_view ucs2_hex) {
  PdfBuilder pdf;
  const int catalog = pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
          "/Resources << /Font << /F1 5 0 R >> >> >>");
  pdf.add(stream("BT /F1 24 Tf 72 720 Td <" + std::string(ucs2_hex) + "> Tj ET"));
  pdf.add("<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /UniGB-UCS2-H "
          "/DescendantFonts [6 0 R] >>");
  pdf.add("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light "
          "/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> /FontDescriptor 7 0 R /DW 1000 >>");
  pdf.add("<< /Type /FontDescriptor /FontName /STSong-Light /Flags 6 /FontBBox [-25 -254 1000 880] "
          "/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 880 /StemV 93 >>");
  return pdf.build(catalog);
}

// A page that draws only an image and holds no text operators.
std::string scanned_pdf() {
  PdfBuilder pdf;
  const int catalog = pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
          "/Resources << /XObject << /Im1 5 0 R >> >> >>");
  // The matrix scales the image to 400 by 400 points with its corner at (100, 300).
  pdf.add(stream("q 400 0 0 400 100 300 cm /Im1 Do Q"));
  std::string pixels;
  // 64 by 64 gray pixels at 8 bits each is 4096 bytes; pixel i is (i * 7) & 0xff.
  for (int i = 0; i < 64 * 64; ++i) pixels += static_cast<char>((i * 7) & 0xff);
  pdf.add(stream(pixels, "/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceGray "
                         "/BitsPerComponent 8"));
  return pdf.build(catalog);
}

// Returns (name, bytes) pairs; the fixed seed makes every random corpus entry repeatable.
std::vector<std::pair<std::string, std::string>> hostile_pdfs() {
  std::vector<std::pair<std::string, std::string>> corpus;
  auto add = [&](std::string name, std::string bytes) { corpus.emplace_back(std::move(name), std::move(bytes)); };
  const std::string good = text_pdf({show_text("Invoice 12345"), show_text("Second page")});
  std::mt19937 random(20240611);

  // Truncated at several points.
  for (int percent : {5, 25, 50, 75, 95}) {
    // Integer division rounds down: at 50 percent the first half of the bytes is kept.
    add("truncated-" + std::to_string(percent), good.substr(0, good.size() * percent / 100));
  }
  // Cuts the final newline and "%%EOF\n", leaving the startxref number last.
  add("truncated-before-eof-marker", good.substr(0, good.size() - 7));

  // Broken cross-reference data.
  {
    std::string bytes = good;
    const auto xref = bytes.find("xref\n");
    // Every byte between "xref\n" and "trailer" is drawn from the 15 characters of the literal;
    // random() % 15 never reaches its terminating NUL.
    for (std::size_t i = xref + 5; i < bytes.find("trailer"); ++i) bytes[i] = "0123456789 nf\n#"[random() % 15];
    add("garbage-xref", bytes);
  }
  {
    std::string bytes = good;
    // +10 skips "startxref\n", and everything after it is replaced.
    bytes.replace(bytes.rfind("startxref\n") + 10, std::string::npos, "999999999\n%%EOF\n");
    add("startxref-beyond-end", bytes);
    bytes = good;
    bytes.replace(bytes.rfind("startxref\n") + 10, std::string::npos, "-42\n%%EOF\n");
    add("startxref-negative", bytes);
  }
  {
    std::string bytes = good;
    // Each in-use entry's ten-digit offset sits just before " 00000 n"; the free entry's 65535
    // generation does not match.
    for (auto at = bytes.find(" 00000 n"); at != std::string::npos; at = bytes.find(" 00000 n", at + 1)) {
      bytes.replace(at - 10, 10, "0000000000");
    }
    add("xref-offsets-zero", bytes);
  }
  add("xref-stream-huge-widths", [] {
    PdfBuilder pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [] /Count 0 >>");
    // A cross-reference stream claiming 255-byte fields and a billion entries over 64 bytes of
    // 0xff.
    std::string body = stream(std::string(64, '\xff'), "/Type /XRef /Size 1000000000 /W [255 255 255] /Root 1 0 R");
    pdf.add(body);
    std::string out = pdf.build(1);
    // startxref is pointed at object 3, the stream, instead of the table.
    out.replace(out.rfind("startxref\n") + 10, std::string::npos,
                std::to_string(out.find("3 0 obj")) + "\n%%EOF\n");
    return out;
  }());

  // Deep nesting.
  add("deep-array-in-content", text_pdf({repeat("[", 200000) + repeat("]", 200000) + " " + show_text("x")}));
  // The nesting goes into the page's resource dictionary through the resources parameter.
  add("deep-dict-in-object", pages_pdf({show_text("x")}, "/Deep " + repeat("<< /A ", 100000) + repeat(">> ", 100000)));
  add("deep-array-in-object", pages_pdf({show_text("x")}, "/Deep " + repeat("[", 200000) + repeat("]", 200000)));

  // Odd geometry.
  add("huge-media-box", pages_pdf({show_text("Huge page")}, "", "[0 0 1e30 1e30]"));
  add("inverted-media-box", pages_pdf({show_text("Odd page")}, "", "[1e30 1e30 -1e30 -1e30]"));
  add("garbage-media-box", pages_pdf({show_text("Odd page")}, "", "[0 (a) /b <<>>]"));
  // An inline image claiming a million by a million pixels with three bytes of data.
  add("huge-inline-image", text_pdf({"BI /W 1000000 /H 1000000 /BPC 8 /CS /G ID \x01\x02\x03 EI " + show_text("x")}));

  // Streams that lie or never end.
  {
    std::string bytes = good;
    const auto length = bytes.find("/Length ");
    // Only the first /Length is changed; the space after its number ends the replaced span.
    bytes.replace(length, bytes.find(' ', length + 8) - length, "/Length 1000000000");
    add("stream-length-beyond-end", bytes);
  }
  add("length-reference-loop", [] {
    PdfBuilder pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
    // Object 4's length refers to object 5, whose body is a reference to itself.
    pdf.add("<< /Length 5 0 R >>\nstream\nBT ET\nendstream");
    pdf.add("5 0 R");
    return pdf.build(1);
  }());
  add("many-text-operators", text_pdf({repeat("BT /F1 9 Tf 10 10 Td (abcdefghij) Tj ET\n", 150000)}));
  // 10 << 20 is 10,485,760 characters in one string.
  add("long-string-literal", text_pdf({"BT /F1 9 Tf 10 10 Td (" + repeat("A", 10 << 20) + ") Tj ET"}));
  add("flate-bomb-spaces", [] {
    PdfBuilder pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
    // 256 MiB of spaces, compressed to a small stream.
    pdf.add(stream(deflate(std::string(256u << 20, ' ')), "/Filter /FlateDecode"));
    return pdf.build(1);
  }());
  add("flate-bomb-save-state", [] {
    PdfBuilder pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
    // 64Mi copies of "q\n", 128 MiB of save-state operators once inflated.
    pdf.add(stream(deflate(repeat("q\n", 64u << 20)), "/Filter /FlateDecode"));
    return pdf.build(1);
  }());
  add("unknown-filter", [] {
    PdfBuilder pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
    // The filter chain names one filter that does not exist among known ones.
    pdf.add(stream("garbage", "/Filter [/ASCIIHexDecode /FooDecode /FlateDecode /LZWDecode]"));
    return pdf.build(1);
  }());
  add("corrupt-flate", [] {
    PdfBuilder pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
    std::string data = deflate(repeat(show_text("x") + "\n", 1000));
    // XOR every seventh byte from offset 10 on; the first ten bytes, including the zlib header,
    // are left as they were.
    for (std::size_t i = 10; i < data.size(); i += 7) data[i] = static_cast<char>(data[i] ^ 0x5a);
    pdf.add(stream(data, "/Filter /FlateDecode"));
    return pdf.build(1);
  }());

  // Forms drawing forms: fan-out of ten over nine levels, and a form drawing itself.
  {
    std::vector<std::string> forms;
    // Form k draws form k+1 ten times for k from 0 to 8, then form 9 shows text, so a full
    // expansion draws it 10^9 times.
    for (int level = 0; level < 9; ++level) forms.push_back(repeat("/X" + std::to_string(level + 1) + " Do ", 10));
    forms.push_back(show_text("leaf"));
    add("form-fan-out", forms_pdf(forms));
  }
  add("form-draws-itself", forms_pdf({"/X0 Do " + show_text("self")}));
  add("type3-font-recursion", [] {
    PdfBuilder pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
            "/Resources << /Font << /T3 5 0 R >> >> >>");
    pdf.add(stream("BT /T3 12 Tf 10 10 Td (aaaa) Tj ET"));
    // The glyph procedure for code 97 shows 'a' in the same font through the font's own resources.
    pdf.add("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] "
            "/CharProcs << /a 6 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
            "/Widths [1000] /Resources << /Font << /T3 5 0 R >> >> >>");
    pdf.add(stream("1000 0 d0 BT /T3 12 Tf (aaaa) Tj ET"));
    return pdf.build(1);
  }());

  // Page trees that lie.
  add("page-tree-cycle", [] {
    PdfBuilder pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    // Node 2 lists itself and node 3, and node 3 lists both; no leaf page exists.
    pdf.add("<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >>");
    pdf.add("<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 3 0 R] /Count 2 >>");
    return pdf.build(1);
  }());
  {
    std::string bytes = good;
    // The good document's only /Count is the page tree's.
    bytes.replace(bytes.find("/Count 2"), 8, "/Count 2000000000");
    add("page-count-lies", bytes);
  }
  {
    // 3000 pages with empty content streams.
    std::vector<std::string> pages(3000, "");
    add("many-empty-pages", text_pdf(pages));
  }

  // Broken fonts, encryption, object streams.
  add("garbage-to-unicode", [] {
    PdfBuilder pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
            "/Resources << /Font << /F1 5 0 R >> >> >>");
    pdf.add(stream(show_text("abc")));
    pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>");
    // A ToUnicode map sending the whole code range to 5000 lone high surrogates, and a bfchar
    // block claiming 99,999 entries whose one entry maps to 100,000 FFFF units.
    pdf.add(stream("/CIDInit /ProcSet findresource begin 1 begincmap 1 beginbfrange <0000> <FFFF> "
                   "[<" + repeat("D800", 5000) + ">] endbfrange 99999 beginbfchar <61> <" +
                   repeat("FFFF", 100000) + "> endbfchar endcmap"));
    return pdf.build(1);
  }());
  {
    std::string bytes = good;
    // The insert goes before the last /Root in the file, inside the trailer.
    const auto trailer = bytes.rfind("/Root");
    bytes.insert(trailer, "/Encrypt << /Filter /Standard /V 99 /R 99 /O (x) /U (y) /P -1 /Length 9999 >> ");
    add("broken-encrypt-dictionary", bytes);
  }
  add("garbage-object-stream", [] {
    PdfBuilder pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
    // An object stream claiming a billion objects with a negative /First.
    pdf.add(stream("9 0 9 0 9 0 garbage << [ ( ", "/Type /ObjStm /N 1000000000 /First -5"));
    return pdf.build(1);
  }());

  // Not much of a PDF at all.
  add("header-only", "%PDF-1.7\n");
  {
    std::string bytes = "%PDF-1.4\n";
    // 1 MiB of random bytes after the header.
    for (int i = 0; i < (1 << 20); ++i) bytes += static_cast<char>(random() & 0xff);
    add("header-then-random-bytes", bytes);
  }
  {
    std::string bytes = good;
    // Every 50th byte from offset 0 becomes NUL, the header's first byte included.
    for (std::size_t i = 0; i < bytes.size(); i += 50) bytes[i] = '\0';
    add("nul-bytes-sprinkled", bytes);
  }
  return corpus;
}

}  // namespace libtest
