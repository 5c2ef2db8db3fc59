// Writes a text PDF of N pages (default 200), each with 50 lines of invoice-like text.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench-make-pdf OUT.pdf [PAGES]\n");
    return 2;
  }
  const int pages = argc > 2 ? std::stoi(argv[2]) : 200;
  // Index i holds object number i+1. Slot 1 (object 2, the page tree) stays empty until the kids
  // list is known, and object 3 is the font that every page names F1.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (int p = 0; p < pages; ++p) {
    // TL sets a leading of 12, and each ' operator moves down one line before showing its string,
    // so 50 lines step down from y 760.
    std::string content = "BT /F1 10 Tf 12 TL 50 760 Td\n";
    for (int line = 0; line < 50; ++line) {
      content += "(Invoice " + std::to_string(p * 50 + line) +
                 "  Item: consulting services  Qty 1  Unit price 1234.56  Tax rate 6%  Amount 1308.63) '\n";
    }
    content += "ET";
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    // After the push, the size equals the stream's object number. On the first page the stream is
    // object 4 and its page is object 5.
    const int stream_number = static_cast<int>(objects.size());
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                      std::to_string(stream_number) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
    kids += std::to_string(objects.size()) + " 0 R ";
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";

  std::string out = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Each offset is where "N 0 obj" begins, which the xref table needs.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  // The count includes the free entry for object 0.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    // Each xref entry is exactly 20 bytes (ten digits, space, five digits, space, n, space,
    // newline), plus the terminator.
    char line[21];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  // Binary mode keeps every byte where the recorded offsets say it is.
  std::ofstream(argv[1], std::ios::binary) << out;
  return 0;
}
