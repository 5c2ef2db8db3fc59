// What extract_pdf_text and its helper program mirel-pdf-text agree on. The helper reads
// the document from its standard input and writes one answer to its standard output:
// the text (exit status kExitText) or an error text (kExitRefused).
#pragma once

#include <chrono>
#include <string_view>

namespace lib::pdf_text {

inline constexpr std::string_view kHelperName = "mirel-pdf-text";
inline constexpr int kExitText = 0;
inline constexpr int kExitRefused = 3;

// Limits of one extraction: wall time (the default of use_pdf_text_helper) and the
// helper's address space.
inline constexpr std::chrono::milliseconds kTimeLimit{30'000};
inline constexpr unsigned long long kMemoryLimit = 2ULL << 30;

inline constexpr std::string_view kTimedOut = "PDF text extraction timed out";

}  // namespace lib::pdf_text
