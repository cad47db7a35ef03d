#pragma once
// kovrin-robot --sync-once: one synchronisation pass without a window.

#include <string>

namespace kovrin {

// Home is the program directory. Needs the application object to exist.
// Exit code 0 when every unsent row reached the server, 1 when some wait,
// 2 when the settings or the connection failed.
int RunSyncOnce(const std::string& home);

} // namespace kovrin
