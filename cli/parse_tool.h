#pragma once
// "kovrin-robot --parse [CODE...]": prints the record that the Karekod parser
// makes of each code as one JSON object per line. No window, no application
// object, no message box.

#include <iosfwd>
#include <string>
#include <vector>

namespace kovrin {

// The help text of the --parse mode.
extern const char* const ParseToolUsage;

// Args are the arguments after "--parse": each one is a code. Without any, the
// codes are read from In, one per line. Returns the process exit code: 0, or 1
// when the output could not be written.
int RunParseTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out);

// The same on standard input and output.
int RunParseTool(const std::vector<std::string>& args);

// One JSON line (without the line end) for the record made of Code.
std::string ParsedCodeJson(const std::string& code);

} // namespace kovrin
