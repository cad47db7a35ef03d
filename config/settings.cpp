#include "config/settings.h"

#include "config/infobox.h"
#include "config/ini_file.h"
#include "data/server.h"
#include "scan/text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <cstdlib>

namespace kovrin {

std::string AppDir;
std::string ProgramPath;
std::string BarcodeSeparator;
std::string DataDir;
std::string ServerName;
std::string ServerIp;
std::string ServerTip;
bool SettingsValid = false;

namespace {

constexpr const char* OwnConfigName = "config.ini";
constexpr const char* HostConfigName = "Config.ini";

std::string& ProgramFileOverride() {
    static std::string path;
    return path;
}

bool FileExists(const std::string& path) {
    return QFileInfo(QString::fromUtf8(path)).isFile();
}

std::string DirectoryOf(const std::string& fileName) {
    const std::size_t p = fileName.rfind(PathDelimiter);
    return p == std::string::npos ? std::string() : fileName.substr(0, p + 1);
}

// The first non-empty of the environment variable, the key of section server
// in config.ini, and the built-in account of the host database.
std::string CredentialValue(const TIniFile& ini, const char* variable, const char* key,
                            const char* fallback) {
    if (const char* fromEnvironment = std::getenv(variable); fromEnvironment && *fromEnvironment)
        return fromEnvironment;
    std::string fromFile = ini.ReadString("server", key, "");
    return fromFile.empty() ? fallback : fromFile;
}

} // namespace

void SetProgramFile(const std::string& path) {
    ProgramFileOverride() = path;
}

std::string ProgramFile() {
    if (!ProgramFileOverride().empty())
        return ProgramFileOverride();
    if (!QCoreApplication::instance())
        return {};
    // Qt reports '/' on every platform; AppDir is cut at the native delimiter.
    return QDir::toNativeSeparators(QCoreApplication::applicationFilePath()).toStdString();
}

std::string AddBackslash(const std::string& s) {
    if (s.empty() || s.back() == PathDelimiter)
        return s;
    return s + PathDelimiter;
}

bool ReadHostConfig(const std::string& fileName) {
    if (!FileExists(fileName)) {
        InfoBox(HostUnreachableMessage);
        return false;
    }
    const TIniFile ini(fileName);
    DataDir = ini.ReadString("CONFIG", "DataDir", "");
    ServerName = ini.ReadString("CONFIG", "ServerName", "");
    ServerIp = ini.ReadString("CONFIG", "ServerIp", "");
    ServerTip = Copy(Trim(ini.ReadString("CONFIG", "ServerTip", "1")), 1, 1);
    if (ServerIp.empty())
        ServerIp = ServerName;
    return true;
}

bool LoadSettings() {
    AppDir = DirectoryOf(ProgramFile());
    const std::string ownFile = AppDir + OwnConfigName;
    if (!FileExists(ownFile))
        return false;
    {
        const TIniFile ini(ownFile);
        ProgramPath = AddBackslash(ini.ReadString("config", "prgyol", ""));
        BarcodeSeparator = ini.ReadString("config", "bayrac", "@");
    }
    if (!ReadHostConfig(ProgramPath + HostConfigName))
        return false;
    return ConnectServer(ServerIp, ServerTip, DataDir);
}

bool ApplySettings() {
    ProgramPath = AddBackslash(ProgramPath);
    const bool outcome =
        ReadHostConfig(ProgramPath + HostConfigName) && ConnectServer(ServerIp, ServerTip, DataDir);
    // Only settings that reached the server are kept for the next start.
    if (outcome) {
        TIniFile ini(AppDir + OwnConfigName);
        ini.WriteString("config", "prgyol", ProgramPath);
        ini.WriteString("config", "bayrac", BarcodeSeparator);
    }
    return outcome;
}

TCredentials DatabaseCredentials() {
    // Looked up beside the program file itself, never in the working directory.
    const TIniFile ini(DirectoryOf(ProgramFile()) + OwnConfigName);
    return {CredentialValue(ini, "KOVRIN_DB_USER", "user", "sysdba"),
            CredentialValue(ini, "KOVRIN_DB_PASSWORD", "password", "quillbank")};
}

} // namespace kovrin
