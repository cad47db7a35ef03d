#pragma once
// The settings: the client's own "config.ini" (in the program directory) and the
// host stock program's "Config.ini" (in its directory). One TSettings object is
// owned by whoever runs the program (the main window, a command-line tool) and
// passed down to what needs it.

#include <functional>
#include <string>
#include <vector>

namespace kovrin {

inline constexpr const char* HostUnreachableMessage = "ZEPA Programına Ulaşılamıyor...";
inline constexpr const char* SeparatorMissingMessage = "Lütfen Barkod Ayracı Giriniz.";
inline constexpr const char* OwnConfigName = "config.ini";
// The start's message when numbers of config.ini were replaced (one line each follows).
inline constexpr const char* OutOfRangeMessage = "config.ini ayarlarından bazıları aralık dışında:";
inline constexpr const char* HostConfigName = "Config.ini";

#ifdef _WIN32
inline constexpr char PathDelimiter = '\\';
#else
inline constexpr char PathDelimiter = '/';
#endif

// What made the last read of the settings (or LoadSettings, ApplySettings) fail.
enum class TSettingsFailure {
    None,
    OwnConfigMissing,     // no config.ini in AppDir
    OwnConfigUnreadable,  // config.ini cannot be read, or is not UTF-8 (FailureCause says why)
    HostConfigMissing,    // no Config.ini in ProgramPath
    HostConfigUnreadable, // Config.ini cannot be read (FailureCause says why)
    ServerRefused,        // the server was not reached, or its version was refused
    BadSeparator,         // config.ini's bayrac is not one printable ASCII character
};

// Whether the link to the network server must be encrypted (config.ini
// server/wire_crypt).
enum class TWireCrypt {
    Enabled,  // "enabled": encrypted whenever the server allows it
    Required, // "required": a plain link is refused
};

// How the scanner's keys are read (config.ini scan/keyboard).
enum class TScanKeyboard {
    Layout, // "layout": the characters the desktop's keyboard layout makes of them
    Us,     // "us": by key code, as a US keyboard reads them, whatever the layout
};

// What ends a scanned code (config.ini scan/suffix).
enum class TScanSuffix {
    Enter, // "enter": CR
    Tab,   // "tab": Tab
    CrLf,  // "crlf": CR, and the LF after it is dropped
    Any,   // "any": CR or Tab, and an LF after a CR is dropped
};

// What a shelf code does to a shelf counted before (config.ini scan/shelf_again).
enum class TShelfAgain {
    Recount,  // "recount": the shelf is counted afresh; its rows replace the stored ones
    Continue, // "continue": the count goes on from what this handheld wrote for the shelf
};

struct TSettings {
    // The directory the program's files live in, ending in the path delimiter:
    // the executable's own unless the command line names another one.
    std::string Home;

    std::string AppDir;           // set from Home at every LoadSettings
    std::string ProgramPath;      // host program directory (config.ini: config/prgyol)
    std::string BarcodeSeparator; // first character of shelf codes (config.ini: config/bayrac)
    std::string DataDir;          // Config.ini: CONFIG/DataDir
    std::string ServerName;       // Config.ini: CONFIG/ServerName
    std::string ServerIp;         // Config.ini: CONFIG/ServerIp, else ServerName
    std::string ServerTip;        // Config.ini: CONFIG/ServerTip, trimmed, first character
    bool SettingsValid = false;
    TSettingsFailure Failure = TSettingsFailure::None;
    // Why a settings file could not be read, in the system's words.
    std::string FailureCause;

    // How long the window waits, and how the server is used (config.ini,
    // sections server, catalogue and scan; a missing or unreadable value keeps its default).
    int LookupWaitMs = 1500;       // server/lookup_wait_ms: a product lookup
    int ConnectWaitMs = 5000;      // server/connect_wait_ms: the connection at start-up
    int CallLimitMs = 30000;       // server/call_limit_ms: any single call on the server
    int ReattachMs = 10000;        // server/reattach_ms: attach attempts while unreachable
    int CatalogueMaxAgeHours = 12; // catalogue/max_age_hours: 0 turns the catalogue off
    // scan/serial_memory_days: how long a Karekod box counted is remembered, so
    // that it is not counted again; 0 turns the check off.
    int SerialMemoryDays = 7;
    // server/wire_crypt; a value that is neither "enabled" nor "required"
    // counts as "required", the safe side, and is told on standard error.
    TWireCrypt WireCrypt = TWireCrypt::Enabled;
    // The scanner (section scan): how its keys are read, what ends its codes,
    // and the serial port it sends them on as well ("serial:/dev/PATH"; empty
    // for the keyboard alone) at scan/baud bits per second.
    TScanKeyboard ScanKeyboard = TScanKeyboard::Layout;
    TScanSuffix ScanSuffix = TScanSuffix::Enter;
    std::string ScanPort;
    int ScanBaud = 9600;
    // scan/shelf_again.
    TShelfAgain ShelfAgain = TShelfAgain::Recount;

    // The numbers of config.ini that LoadSettings found out of their range (or
    // unreadable) and replaced, one text each: key, value, the value used.
    std::vector<std::string> OutOfRange;
};

// A numeric key of config.ini and the range it is held to.
struct TNumberSetting {
    const char* Section;
    const char* Key;
    int Least, Most;
    int TSettings::*Field;
};
inline constexpr TNumberSetting NumberSettings[] = {
    {"server", "lookup_wait_ms", 200, 10000, &TSettings::LookupWaitMs},
    {"server", "connect_wait_ms", 500, 60000, &TSettings::ConnectWaitMs},
    // And at least lookup_wait_ms: a call cut before the lookup's wait ends
    // would answer every lookup with a lost connection. The wait for another
    // handheld's rows is held below it (WriteLockWaitSeconds).
    {"server", "call_limit_ms", 2000, 600000, &TSettings::CallLimitMs},
    {"server", "reattach_ms", 1000, 600000, &TSettings::ReattachMs},
    {"catalogue", "max_age_hours", 0, 720, &TSettings::CatalogueMaxAgeHours},
    {"scan", "serial_memory_days", 0, 365, &TSettings::SerialMemoryDays},
    {"scan", "baud", 1200, 4000000, &TSettings::ScanBaud},
};

// How long a batch waits for another handheld (or the host) that writes ROBOT
// before it counts as a conflict and is tried again: 10 s, but never more
// than half of CallLimitMs, so that the wait ends as a conflict before the
// call limit would cut it as a lost link.
int WriteLockWaitSeconds(int callLimitMs);

// Tells the numbers LoadSettings replaced: one line each on standard error,
// starting "kovrin-robot: ", and one message box with all of them. Nothing
// when there were none.
void TellSettingsOutOfRange(const TSettings& settings);

// Opens the server with the settings' server values and checks its version;
// true when both succeeded. The operator has been told of a failure.
using TConnectServer = std::function<bool(const TSettings&)>;

// The directory of the running executable, ending in the path delimiter.
std::string ExecutableDir();

// The one read of the settings, used by the start, the reconnect, the settings
// dialog's caller and the command-line tools alike: config.ini in AppDir (Home
// with its delimiter), then the host's Config.ini, each number held to its
// range (OutOfRange), the separator checked. The first problem found ends the
// read and is in Failure (and FailureCause): config.ini missing or unreadable,
// the separator, the host file missing or unreadable. Shows and logs nothing.
TSettings ReadSettings(const std::string& home);

// Reads the settings (ReadSettings) and connects; true only when everything
// succeeded. A failure is shown to the operator (TellSettingsFailure); what
// was read up to it is taken over, the rest keeps its values.
bool LoadSettings(TSettings& settings, const TConnectServer& ConnectServer);
// The reconnect's read: a snapshot without a problem replaces Settings whole
// (Home and SettingsValid kept) and its replaced numbers are told; one with a
// problem is refused, the operator and the log told why, and Settings stays
// as it was. Whether the snapshot was taken.
bool ReloadSettings(TSettings& settings);
// The operator's message box for the failure of a read (none for a missing
// config.ini, which leads to the settings dialog).
void TellSettingsFailure(const TSettings& settings);
// The failure of a read in one English line, with the file's path and the
// system's reason; empty for None and ServerRefused.
std::string SettingsReadFailureText(const TSettings& settings);
// The operator's message for a settings file that cannot be read; the
// reason and the file's path follow.
inline constexpr const char* SettingsUnreadableMessage = "Ayar dosyası okunamıyor";
// The operator's message when config.ini could not be written.
inline constexpr const char* SettingsNotSavedMessage =
    "Ayarlar kaydedilemedi; program bir sonraki açılışta yeniden soracak";
// Reads the host file for the ProgramPath and BarcodeSeparator the settings dialog
// gave, connects, and only then writes config.ini: owner-only when it holds a
// password. A config.ini that cannot be written is told (SettingsNotSavedMessage
// with the reason; the path and the system's words in the log): the settings
// still hold for this run.
bool ApplySettings(TSettings& settings, const TConnectServer& ConnectServer);
bool ReadHostConfig(TSettings& settings, const std::string& fileName);
// A shelf code is told by its first byte, so the separator is one printable
// ASCII character: one of two bytes, such as "ş", would match no code, and
// nothing would be counted.
bool SeparatorValid(const std::string& separator);
// Appends the platform's path delimiter unless the text is empty or already ends in it.
std::string AddBackslash(const std::string& s);

// Account for the server database: KOVRIN_DB_USER / KOVRIN_DB_PASSWORD from the
// environment, else keys user / password of section server in config.ini in
// AppDir. The user defaults to "sysdba"; there is no built-in password. The
// password of a config.ini that others have access to is refused (see
// config/password_file.h): the operator is told, and the password is empty.
// Never written, logged or shown by the program.
struct TCredentials {
    std::string User;
    std::string Password;
};
TCredentials DatabaseCredentials(const std::string& appDir);

} // namespace kovrin
