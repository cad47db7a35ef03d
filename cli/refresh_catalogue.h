#pragma once
// kovrin-robot --refresh-catalogue: refreshes the product catalogue from the
// server without a window.

namespace kovrin {

// Exit code 0 when the catalogue was refreshed, 2 when the settings, the
// connection or the refresh failed.
int RunRefreshCatalogue(int argc, char** argv);

} // namespace kovrin
