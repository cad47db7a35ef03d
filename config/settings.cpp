#include "config/settings.h"

#include "common/infobox.h"
#include "common/text.h"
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

// The part LoadSettings and ApplySettings share: the host file, then the
// server; records which of them failed.
bool ReadHostConfigAndConnect(TSettings& settings, const TConnectServer& ConnectServer) {
    if (!ReadHostConfig(settings, settings.ProgramPath + HostConfigName)) {
        settings.Failure = TSettingsFailure::HostConfigMissing;
        return false;
    }
    if (!ConnectServer(settings)) {
        settings.Failure = TSettingsFailure::ServerRefused;
        return false;
    }
    settings.Failure = TSettingsFailure::None;
    return true;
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
    if (!FileExists(fileName)) {
        InfoBox(HostUnreachableMessage);
        return false;
    }
    const TIniFile ini(fileName);
    settings.DataDir = ini.ReadString("CONFIG", "DataDir", "");
    settings.ServerName = ini.ReadString("CONFIG", "ServerName", "");
    settings.ServerIp = ini.ReadString("CONFIG", "ServerIp", "");
    settings.ServerTip = Copy(Trim(ini.ReadString("CONFIG", "ServerTip", "1")), 1, 1);
    if (settings.ServerIp.empty())
        settings.ServerIp = settings.ServerName;
    return true;
}

bool SeparatorValid(const std::string& separator) {
    return separator.size() == 1 && separator.front() > ' ' && separator.front() < '\x7f';
}

bool CheckBarcodeSeparator(TSettings& settings) {
    if (SeparatorValid(settings.BarcodeSeparator))
        return true;
    InfoBox(SeparatorMissingMessage);
    settings.Failure = TSettingsFailure::BadSeparator;
    return false;
}

bool LoadSettings(TSettings& settings, const TConnectServer& ConnectServer) {
    settings.AppDir = AddBackslash(settings.Home);
    const std::string ownFile = settings.AppDir + OwnConfigName;
    if (!FileExists(ownFile)) {
        settings.Failure = TSettingsFailure::OwnConfigMissing;
        return false;
    }
    {
        const TIniFile ini(ownFile);
        settings.ProgramPath = AddBackslash(ini.ReadString("config", "prgyol", ""));
        settings.BarcodeSeparator = ini.ReadString("config", "bayrac", "@");
        settings.OutOfRange.clear();
        for (const TNumberSetting& key : NumberSettings)
            ReadNumber(ini, key, settings);
        if (settings.CallLimitMs < settings.LookupWaitMs) {
            settings.OutOfRange.push_back(
                "config.ini [server] call_limit_ms=" + std::to_string(settings.CallLimitMs) +
                " is less than lookup_wait_ms=" + std::to_string(settings.LookupWaitMs) + "; " +
                std::to_string(settings.LookupWaitMs) + " is used");
            settings.CallLimitMs = settings.LookupWaitMs;
        }
        settings.WireCrypt = ReadWireCrypt(ini, ownFile);
        settings.ScanKeyboard = ReadChoice(ini, "keyboard", KeyboardChoices, settings);
        settings.ScanSuffix = ReadChoice(ini, "suffix", SuffixChoices, settings);
        settings.ScanPort = ReadScanPort(ini, settings);
    }
    return ReadHostConfigAndConnect(settings, ConnectServer);
}

bool ApplySettings(TSettings& settings, const TConnectServer& ConnectServer) {
    settings.ProgramPath = AddBackslash(settings.ProgramPath);
    const bool outcome = ReadHostConfigAndConnect(settings, ConnectServer);
    // Only settings that reached the server are kept for the next start.
    if (outcome) {
        TIniFile ini(settings.AppDir + OwnConfigName);
        if (HoldsPassword(ini))
            ini.KeepToOwner();
        ini.WriteString("config", "prgyol", settings.ProgramPath);
        ini.WriteString("config", "bayrac", settings.BarcodeSeparator);
    }
    return outcome;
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
