#pragma once

#include <string>

namespace kovrin {

// Creates the main window on the program directory Home and runs the message
// loop; returns the exit code. Needs the application object to exist. A start
// that ends because the settings failed says on standard error which file or
// connection failed, and returns 1.
int RunMainWindow(const std::string& home);

} // namespace kovrin
