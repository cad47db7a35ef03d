#pragma once
// The text of --help: what the program is, where its program directory is,
// its tools, the keys of config.ini and the environment variables it reads.

#include <string>

namespace kovrin {

std::string Usage();

} // namespace kovrin
