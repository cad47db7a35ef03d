#pragma once
// kovrin-robot --sync-once: one synchronisation pass without a window.

namespace kovrin {

// Exit code 0 when every unsent row reached the server, 1 when some wait,
// 2 when the settings or the connection failed.
int RunSyncOnce(int argc, char** argv);

} // namespace kovrin
