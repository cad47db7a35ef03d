#pragma once
// What the command line asks for: the window or one tool, and the program
// directory named with --dir. Reading it needs no application object, so that
// a wrong command line is refused before any window could open.

#include <optional>
#include <string>
#include <vector>

namespace kovrin {

enum class TTool { Window, Help, Version, Parse, InitStore, SyncOnce, RefreshCatalogue, Configure };

struct TCommandLine {
    TTool Tool = TTool::Window;
    std::optional<std::string> Dir; // --dir DIR
    bool Verbose = false;           // --verbose: debug lines in the log
    bool PasswordStdin = false;     // --password-stdin (with --configure)
    // --parse: the codes; --init-store: the path; --configure: the KEY=VALUE settings
    std::vector<std::string> Operands;
    std::string Error; // why the command line is refused; empty when it is not
};

// Args are the arguments after the program name. "--dir DIR" (or "--dir=DIR"),
// "--verbose" and at most one tool may come in any order; every argument after --parse
// is a code, the one after --init-store its path, those after --configure up to
// the next option its settings.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);

} // namespace kovrin
