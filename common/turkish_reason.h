#pragma once
// The worker's words for the failures the program knows: a system's own error
// text (SQLite, Firebird, the operating system) becomes the short Turkish
// reason of docs/glossary.md. The original text belongs in the log.

#include <string>

namespace kovrin {

// The Turkish reason for Original, or the empty text when the failure is not
// one the program knows (the caller then shows Original itself).
std::string TurkishReason(const std::string& original);

// TurkishReason(Original) where known, else Original.
std::string ReasonForWorker(const std::string& original);

} // namespace kovrin
