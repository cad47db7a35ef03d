#pragma once

namespace kovrin {

// Creates the main window and runs the message loop; returns the exit code.
// Needs the application object to exist.
int RunMainWindow();

} // namespace kovrin
