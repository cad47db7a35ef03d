#pragma once
// kovrin-robot --refresh-catalogue: refreshes the product catalogue from the
// server without a window.

#include <string>

namespace kovrin {

// Home is the program directory. Needs the application object to exist.
// Exit code 0 when the catalogue was refreshed, 2 when the settings, the
// connection or the refresh failed.
int RunRefreshCatalogue(const std::string& home);

} // namespace kovrin
