#include "config/settings.h"

#include "common/infobox.h"
#include "common/text.h"
#include "common/turkish_reason.h"
#include "config/ini_file.h"
#include "config/log.h"
#include "config/log_categories.h"
#include "config/password_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace kovrin {
namespace {

bool FileExists(const std::string& path) {
    return QFileInfo(QString::fromUtf8(path)).isFile();
}

// The first non-empty of the environment variable and the key of section
// server in config.ini.
std::string CredentialValue(const TIniFile& ini, const char* variable, const char* key) {
    if (const char* fromEnvironment = std::getenv(variable); fromEnvironment && *fromEnvironment)
        return fromEnvironment;
    return ini.ReadString("server", key, "");
}

// The environment's password, else the file's while its owner alone has access to it.
std::string DatabasePassword(const TIniFile& ini, const std::string& fileName) {
    std::string password = CredentialValue(ini, "KOVRIN_DB_PASSWORD", "password");
    if (const char* fromEnvironment = std::getenv("KOVRIN_DB_PASSWORD");
        (fromEnvironment && *fromEnvironment) || password.empty() || OwnerAloneHasAccess(fileName))
        return password;
    RefusePasswordFile(fileName);
    return {};
}

bool HoldsPassword(const TIniFile& ini) {
    return !ini.ReadString("server", "password", "").empty();
}

TWireCrypt ReadWireCrypt(const TIniFile& ini, const std::string& fileName) {
    const std::string text = Trim(ini.ReadString("server", "wire_crypt", ""));
    const QString value = QString::fromUtf8(text).toLower();
    if (value.isEmpty() || value == QLatin1String("enabled"))
        return TWireCrypt::Enabled;
    if (value != QLatin1String("required"))
        Tell(LogApp, "wire_crypt in " + fileName + " is \"" + text +
                         "\", neither enabled nor required; the link must be encrypted");
    return TWireCrypt::Required;
}

// A word of section scan, one of Choices (any case). Another value keeps the
// first choice, the default, and is noted.
template <typename T, std::size_t N>
T ReadChoice(const TIniFile& ini, const char* key, const std::pair<const char*, T> (&choices)[N],
             TSettings& settings) {
    const std::string text = Trim(ini.ReadString("scan", key, ""));
    const QString value = QString::fromUtf8(text).toLower();
    if (value.isEmpty())
        return choices[0].second;
    std::string names;
    for (const auto& [name, choice] : choices) {
        if (value == QLatin1String(name))
            return choice;
        names += names.empty() ? name : std::string(", ") + name;
    }
    settings.OutOfRange.push_back(std::string("config.ini [scan] ") + key + "=" + text +
                                  " is not one of " + names + "; " + choices[0].first + " is used");
    return choices[0].second;
}

constexpr std::pair<const char*, TScanKeyboard> KeyboardChoices[] = {
    {"layout", TScanKeyboard::Layout}, {"us", TScanKeyboard::Us}};
constexpr std::pair<const char*, TScanSuffix> SuffixChoices[] = {{"enter", TScanSuffix::Enter},
                                                                 {"tab", TScanSuffix::Tab},
                                                                 {"crlf", TScanSuffix::CrLf},
                                                                 {"any", TScanSuffix::Any}};
constexpr std::pair<const char*, TShelfAgain> ShelfAgainChoices[] = {
    {"recount", TShelfAgain::Recount}, {"continue", TShelfAgain::Continue}};

// scan/source: "keyboard" (or nothing) for the keyboard alone, "serial:PATH"
// for a serial port as well; the port's path, empty for the keyboard.
std::string ReadScanPort(const TIniFile& ini, TSettings& settings) {
    const std::string text = Trim(ini.ReadString("scan", "source", ""));
    constexpr std::string_view Serial = "serial:";
    if (text.empty() || QString::fromUtf8(text).toLower() == QLatin1String("keyboard"))
        return {};
    if (text.starts_with(Serial) && text.size() > Serial.size())
        return text.substr(Serial.size());
    settings.OutOfRange.push_back("config.ini [scan] source=" + text +
                                  " is neither keyboard nor serial:/dev/PATH; keyboard is used");
    return {};
}

// The number of Key within its range. A value outside it is held to the
// nearest end, an unreadable one replaced by the default; either is noted.
void ReadNumber(const TIniFile& ini, const TNumberSetting& key, TSettings& settings) {
    const std::string text = Trim(ini.ReadString(key.Section, key.Key, ""));
    const int fallback = TSettings{}.*key.Field;
    int& field = settings.*key.Field;
    field = fallback;
    if (text.empty())
        return;
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    const std::string named =
        std::string("config.ini [") + key.Section + "] " + key.Key + "=" + text;
    if (error == std::errc::result_out_of_range) {
        value = text.front() == '-' ? key.Least : key.Most;
    } else if (error != std::errc() || end != text.data() + text.size()) {
        settings.OutOfRange.push_back(named + " is not a whole number; " +
                                      std::to_string(fallback) + " is used");
        return;
    }
    field = static_cast<int>(std::clamp<long long>(value, key.Least, key.Most));
    if (error != std::errc() || field != value)
        settings.OutOfRange.push_back(named + " is out of range " + std::to_string(key.Least) +
                                      ".." + std::to_string(key.Most) + "; " +
                                      std::to_string(field) + " is used");
}

// Config.ini of the host into Settings' server values; the failure, if any
// (the values then keep theirs).
TSettingsFailure ReadHostFile(TSettings& settings, const std::string& fileName) {
    if (!FileExists(fileName))
        return TSettingsFailure::HostConfigMissing;
    const TIniFile ini(fileName);
    // The host writes the file in its own code page: only a file that cannot
    // be read at all is refused.
    settings.FailureCause = ini.ReadProblem();
    if (!settings.FailureCause.empty())
        return TSettingsFailure::HostConfigUnreadable;
    settings.DataDir = ini.ReadString("CONFIG", "DataDir", "");
    settings.ServerName = ini.ReadString("CONFIG", "ServerName", "");
    settings.ServerIp = ini.ReadString("CONFIG", "ServerIp", "");
    settings.ServerTip = Copy(Trim(ini.ReadString("CONFIG", "ServerTip", "1")), 1, 1);
    if (settings.ServerIp.empty())
        settings.ServerIp = settings.ServerName;
    return TSettingsFailure::None;
}

// What config.ini holds, from one read of it.
void TakeOwnValues(TSettings& to, const TSettings& from) {
    to.ProgramPath = from.ProgramPath;
    to.BarcodeSeparator = from.BarcodeSeparator;
    for (const TNumberSetting& key : NumberSettings)
        to.*key.Field = from.*key.Field;
    to.WireCrypt = from.WireCrypt;
    to.ScanKeyboard = from.ScanKeyboard;
    to.ScanSuffix = from.ScanSuffix;
    to.ScanPort = from.ScanPort;
    to.ShelfAgain = from.ShelfAgain;
    to.OutOfRange = from.OutOfRange;
}

void TakeHostValues(TSettings& to, const TSettings& from) {
    to.DataDir = from.DataDir;
    to.ServerName = from.ServerName;
    to.ServerIp = from.ServerIp;
    to.ServerTip = from.ServerTip;
}

// Connects with Settings; records whether that failed.
bool Connect(TSettings& settings, const TConnectServer& ConnectServer) {
    const bool connected = ConnectServer(settings);
    settings.Failure = connected ? TSettingsFailure::None : TSettingsFailure::ServerRefused;
    return connected;
}

} // namespace

std::string ExecutableDir() {
    if (!QCoreApplication::instance())
        return {};
    // Qt reports '/' on every platform; AppDir ends in the native delimiter.
    return AddBackslash(
        QDir::toNativeSeparators(QCoreApplication::applicationDirPath()).toStdString());
}

std::string AddBackslash(const std::string& s) {
    if (s.empty() || s.back() == PathDelimiter)
        return s;
    return s + PathDelimiter;
}

bool ReadHostConfig(TSettings& settings, const std::string& fileName) {
    settings.Failure = ReadHostFile(settings, fileName);
    if (settings.Failure == TSettingsFailure::None)
        return true;
    TellSettingsFailure(settings);
    return false;
}

bool SeparatorValid(const std::string& separator) {
    return separator.size() == 1 && separator.front() > ' ' && separator.front() < '\x7f';
}

int WriteLockWaitSeconds(int callLimitMs) {
    return std::clamp(callLimitMs / 2000, 1, 10);
}

TSettings ReadSettings(const std::string& home) {
    TSettings read;
    read.Home = home;
    read.AppDir = AddBackslash(home);
    const std::string ownFile = read.AppDir + OwnConfigName;
    if (!FileExists(ownFile)) {
        read.Failure = TSettingsFailure::OwnConfigMissing;
        return read;
    }
    const TIniFile ini(ownFile);
    read.FailureCause = ini.ReadProblem();
    if (read.FailureCause.empty())
        read.FailureCause = ini.EncodingProblem();
    if (!read.FailureCause.empty()) {
        read.Failure = TSettingsFailure::OwnConfigUnreadable;
        return read;
    }
    read.ProgramPath = AddBackslash(ini.ReadString("config", "prgyol", ""));
    read.BarcodeSeparator = ini.ReadString("config", "bayrac", "@");
    for (const TNumberSetting& key : NumberSettings)
        ReadNumber(ini, key, read);
    if (read.CallLimitMs < read.LookupWaitMs) {
        read.OutOfRange.push_back(
            "config.ini [server] call_limit_ms=" + std::to_string(read.CallLimitMs) +
            " is less than lookup_wait_ms=" + std::to_string(read.LookupWaitMs) + "; " +
            std::to_string(read.LookupWaitMs) + " is used");
        read.CallLimitMs = read.LookupWaitMs;
    }
    read.WireCrypt = ReadWireCrypt(ini, ownFile);
    read.ScanKeyboard = ReadChoice(ini, "keyboard", KeyboardChoices, read);
    read.ScanSuffix = ReadChoice(ini, "suffix", SuffixChoices, read);
    read.ShelfAgain = ReadChoice(ini, "shelf_again", ShelfAgainChoices, read);
    read.ScanPort = ReadScanPort(ini, read);
    if (!SeparatorValid(read.BarcodeSeparator)) {
        read.Failure = TSettingsFailure::BadSeparator;
        return read;
    }
    read.Failure = ReadHostFile(read, read.ProgramPath + HostConfigName);
    return read;
}

bool LoadSettings(TSettings& settings, const TConnectServer& ConnectServer) {
    const TSettings read = ReadSettings(settings.Home);
    settings.AppDir = read.AppDir;
    settings.Failure = read.Failure;
    settings.FailureCause = read.FailureCause;
    TellSettingsFailure(read);
    switch (read.Failure) {
    case TSettingsFailure::OwnConfigMissing:
    case TSettingsFailure::OwnConfigUnreadable:
        return false;
    case TSettingsFailure::BadSeparator:
    case TSettingsFailure::HostConfigMissing:
    case TSettingsFailure::HostConfigUnreadable:
        TakeOwnValues(settings, read);
        return false;
    case TSettingsFailure::None:
    case TSettingsFailure::ServerRefused:
        break;
    }
    TakeOwnValues(settings, read);
    TakeHostValues(settings, read);
    return Connect(settings, ConnectServer);
}

bool ReloadSettings(TSettings& settings) {
    TSettings read = ReadSettings(settings.Home);
    if (read.Failure != TSettingsFailure::None) {
        TellSettingsFailure(read);
        Tell(LogApp, SettingsReadFailureText(read) + "; the settings in use are kept");
        return false;
    }
    read.SettingsValid = settings.SettingsValid;
    settings = std::move(read);
    TellSettingsOutOfRange(settings);
    return true;
}

void TellSettingsFailure(const TSettings& settings) {
    const std::string reason = ReasonForWorker(settings.FailureCause);
    switch (settings.Failure) {
    case TSettingsFailure::None:
    case TSettingsFailure::OwnConfigMissing:
    case TSettingsFailure::ServerRefused:
        return;
    case TSettingsFailure::OwnConfigUnreadable:
        // Only the admin can mend the file: the box names it.
        InfoBox(std::string(SettingsUnreadableMessage) + ": " + reason + "\r\n" + settings.AppDir +
                OwnConfigName);
        return;
    case TSettingsFailure::BadSeparator:
        InfoBox(SeparatorMissingMessage);
        return;
    case TSettingsFailure::HostConfigMissing:
        InfoBox(HostUnreachableMessage);
        return;
    case TSettingsFailure::HostConfigUnreadable:
        InfoBox(std::string(HostUnreachableMessage) + "\r\n" + SettingsUnreadableMessage + ": " +
                reason + "\r\n" + settings.ProgramPath + HostConfigName);
        return;
    }
}

std::string SettingsReadFailureText(const TSettings& settings) {
    const std::string own = settings.AppDir + OwnConfigName;
    const std::string host = settings.ProgramPath + HostConfigName;
    switch (settings.Failure) {
    case TSettingsFailure::None:
    case TSettingsFailure::ServerRefused:
        break;
    case TSettingsFailure::OwnConfigMissing:
        return std::string(OwnConfigName) + " is missing at " + own;
    case TSettingsFailure::OwnConfigUnreadable:
        return std::string(OwnConfigName) + " at " + own +
               " cannot be read: " + settings.FailureCause;
    case TSettingsFailure::HostConfigMissing:
        return std::string("the host program's ") + HostConfigName + " is missing at " + host;
    case TSettingsFailure::HostConfigUnreadable:
        return std::string("the host program's ") + HostConfigName + " at " + host +
               " cannot be read: " + settings.FailureCause;
    case TSettingsFailure::BadSeparator:
        return "bayrac in " + own + " is \"" + settings.BarcodeSeparator +
               "\", not one printable ASCII character";
    }
    return {};
}

bool ApplySettings(TSettings& settings, const TConnectServer& ConnectServer) {
    settings.ProgramPath = AddBackslash(settings.ProgramPath);
    if (!ReadHostConfig(settings, settings.ProgramPath + HostConfigName) ||
        !Connect(settings, ConnectServer))
        return false;
    // Only settings that reached the server are kept for the next start.
    const std::string fileName = settings.AppDir + OwnConfigName;
    TIniFile ini(fileName);
    if (HoldsPassword(ini))
        ini.KeepToOwner();
    if (!ini.WriteString("config", "prgyol", settings.ProgramPath) ||
        !ini.WriteString("config", "bayrac", settings.BarcodeSeparator)) {
        Tell(LogApp, "the settings were not saved to " + fileName + ": " + ini.WriteProblem());
        InfoBox(std::string(SettingsNotSavedMessage) + ": " + ReasonForWorker(ini.WriteProblem()));
    }
    return true;
}

void TellSettingsOutOfRange(const TSettings& settings) {
    if (settings.OutOfRange.empty())
        return;
    std::string text = OutOfRangeMessage;
    for (const std::string& line : settings.OutOfRange) {
        Tell(LogApp, line);
        text += "\r\n" + line;
    }
    InfoBox(text);
}

TCredentials DatabaseCredentials(const std::string& appDir) {
    const std::string fileName = appDir + OwnConfigName;
    const TIniFile ini(fileName);
    std::string user = CredentialValue(ini, "KOVRIN_DB_USER", "user");
    return {user.empty() ? "sysdba" : std::move(user), DatabasePassword(ini, fileName)};
}

} // namespace kovrin
