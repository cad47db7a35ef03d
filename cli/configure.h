#pragma once
// --configure: settings of config.ini written from the command line, so that
// an admin sets up a handheld without an editor. Each KEY=VALUE names a key as
// section.key (server.user=SAYIM); every value is checked before anything is
// written, and every other line of the file is kept. The password comes only
// from standard input (--password-stdin): a command line is visible to every
// user of the machine. A config.ini that holds a password is left to its owner
// alone (mode 0600).

#include <istream>
#include <string>
#include <vector>

namespace kovrin {

// Writes Assignments (and, with PasswordStdin, the first line of Input as
// server.password) into config.ini in Home. Exit code 0: written; 1: the file
// could not be written; 2: a key, a value or the password was refused and
// nothing was written. Each failure is told on standard error and in the log.
int RunConfigure(const std::string& home, const std::vector<std::string>& assignments,
                 bool passwordStdin, std::istream& input);

} // namespace kovrin
