#pragma once
// Why the server could not be used, in a few words: Turkish for the window,
// English for the command line and the log. The common cases are named (the
// login refused, the server not answering, the database file missing or in
// use, a version too old); any other error is told in the server's own text,
// in the window by its Turkish reason where that is known (TurkishReason).
// Paths are for the log: the Turkish names none.

#include "firebird/fb_error.h"

#include <string>

namespace kovrin {

struct TFailureReason {
    std::string Turkish;
    std::string English;
};

// The host, port and file of a database name as BuildDatabaseName makes it:
// "host/port:path", "host:path" (the default port) or a plain path, which the
// embedded engine opens (Host empty).
struct TDatabaseAddress {
    std::string Host;
    int Port = 3050;
    std::string Path;
};
TDatabaseAddress ParseDatabaseName(const std::string& database);

// The reason of an error of an attach to (or a call on) Database.
TFailureReason FailureReason(const TFbError& error, const std::string& database);

// The reason a database of version Version is refused (below MinVersion).
TFailureReason VersionReason(int version, int minVersion);

} // namespace kovrin
