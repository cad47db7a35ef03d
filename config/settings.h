#pragma once
// Process-wide settings read from the client's own "config.ini" (beside the
// program) and the host stock program's "Config.ini" (in its directory).

#include <string>

namespace kovrin {

extern std::string AppDir;           // directory of the program file, ending in the path delimiter
extern std::string ProgramPath;      // host program directory (config.ini: config/prgyol)
extern std::string BarcodeSeparator; // first character of shelf codes (config.ini: config/bayrac)
extern std::string DataDir;          // Config.ini: CONFIG/DataDir
extern std::string ServerName;       // Config.ini: CONFIG/ServerName
extern std::string ServerIp;         // Config.ini: CONFIG/ServerIp, else ServerName
extern std::string ServerTip;        // Config.ini: CONFIG/ServerTip, trimmed, first character
extern bool SettingsValid;

inline constexpr const char* HostUnreachableMessage = "ZEPA Programına Ulaşılamıyor...";

#ifdef _WIN32
inline constexpr char PathDelimiter = '\\';
#else
inline constexpr char PathDelimiter = '/';
#endif

// The program's own full file name, from which AppDir is taken. Defaults to the
// running executable; tests point it into a temporary program directory.
void SetProgramFile(const std::string& path);
std::string ProgramFile();

bool LoadSettings();
bool ApplySettings();
bool ReadHostConfig(const std::string& fileName);
// Appends the platform's path delimiter unless the text is empty or already ends in it.
std::string AddBackslash(const std::string& s);

// Account for the server database: KOVRIN_DB_USER / KOVRIN_DB_PASSWORD from the
// environment, else keys user / password of section server in config.ini, else
// the defaults. Never written, logged or shown by the program.
struct TCredentials {
    std::string User;
    std::string Password;
};
TCredentials DatabaseCredentials();

} // namespace kovrin
