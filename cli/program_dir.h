#pragma once
// The program directory a run uses: the one --dir names, else the one the
// environment variable KOVRIN_DIR names, else the executable's own.

#include <optional>
#include <string>

namespace kovrin {

inline constexpr const char* ProgramDirVariable = "KOVRIN_DIR";

struct TNamedProgramDir {
    // Absolute, ending in the path delimiter; empty when nothing names one
    // (the executable's own directory is then used).
    std::string Path;
    // The named directory does not exist or is not a directory.
    std::string Error;
};

// DirOption is the --dir of the command line, Environment the value of
// KOVRIN_DIR (null or empty when unset).
TNamedProgramDir NamedProgramDir(const std::optional<std::string>& dirOption,
                                 const char* environment);

} // namespace kovrin
