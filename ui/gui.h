#pragma once

#include <string>

namespace kovrin {

// A second window on a program directory whose window is open ends with this.
inline constexpr const char* AlreadyOpenMessage = "Program bu klasörde zaten açık";

// Creates the main window on the program directory Home and runs the message
// loop; returns the exit code. Needs the application object to exist. A start
// that ends because the settings failed says on standard error which file or
// connection failed, and returns 1. The window holds the program directory
// for its whole life: a second one on it is refused at once (AlreadyOpenMessage,
// exit code 1) before it touches anything.
int RunMainWindow(const std::string& home);

} // namespace kovrin
