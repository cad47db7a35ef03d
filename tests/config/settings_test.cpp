#include "config/ini_file.h"
#include "config/log.h"
#include "config/log_categories.h"
#include "config/password_file.h"
#include "config/settings.h"
#include "server/connect_server.h"
#include "server/settings_failure.h"
#include "support/infobox_recorder.h"
#include "support/program_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace kovrin;

namespace {

using Texts = std::vector<std::string>;

// Sets or removes an environment variable for one test and puts it back afterwards.
class TEnvVar {
  public:
    TEnvVar(const char* name, const char* value) : FName(name) {
        if (const char* old = std::getenv(name))
            FOld = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~TEnvVar() {
        if (FOld)
            setenv(FName, FOld->c_str(), 1);
        else
            unsetenv(FName);
    }
    TEnvVar(const TEnvVar&) = delete;
    TEnvVar& operator=(const TEnvVar&) = delete;

  private:
    const char* FName;
    std::optional<std::string> FOld;
};

class Settings : public testing::Test {
  protected:
    Settings() { S.Home = Dir.Path(); }

    // Values that no read would produce, to see what a call leaves untouched.
    void FillWithMarkers() {
        S.ProgramPath = "eski-yol";
        S.BarcodeSeparator = "eski-ayrac";
        S.DataDir = "eski-veri";
        S.ServerName = "eski-ad";
        S.ServerIp = "eski-ip";
        S.ServerTip = "eski-tip";
    }
    void ExpectServerValuesUntouched() {
        EXPECT_EQ(S.DataDir, "eski-veri");
        EXPECT_EQ(S.ServerName, "eski-ad");
        EXPECT_EQ(S.ServerIp, "eski-ip");
        EXPECT_EQ(S.ServerTip, "eski-tip");
    }

    // A server that is never reached: records the database name of every attempt.
    TConnectServer Unreachable() {
        return [this](const TSettings& s) {
            Attempts.push_back(BuildDatabaseName(s.ServerIp, s.ServerTip, s.DataDir));
            InfoBox(ConnectFailedMessage);
            return false;
        };
    }

    // Whether the log in Dir holds Line.
    bool Logged(const std::string& line) const {
        return Dir.Exists(LogFileName) && Dir.Read(LogFileName).find(line) != std::string::npos;
    }

    // The boxes shown after the first Seen ones.
    Texts Since(std::size_t seen) const {
        return {Boxes.Texts().begin() + static_cast<std::ptrdiff_t>(seen), Boxes.Texts().end()};
    }

    TempProgramDir Dir;
    // The program's own log, as the program installs it: the lines told go
    // to its file, standard error keeps the program's own lines.
    TLog Log{{.Dir = Dir.Path()}};
    InfoBoxRecorder Boxes;
    TSettings S;
    Texts Attempts;
};

TEST(AddBackslash, AppendsThePathDelimiterOnce) {
    const std::string d(1, PathDelimiter);
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},        {"a", "a" + d}, {"a" + d, "a" + d}, {d, d},
#ifndef _WIN32
        {"a\\", "a\\/"},
#endif
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(AddBackslash(in), out) << "'" << in << "'";
}

TEST(ExecutableDir, IsTheRunningExecutablesDirectory) {
    EXPECT_EQ(ExecutableDir(),
              QDir::toNativeSeparators(QCoreApplication::applicationDirPath()).toStdString() +
                  PathDelimiter);
}

TEST_F(Settings, LoadWithoutOwnFileFailsSilentlyAndChangesNothing) {
    FillWithMarkers();
    EXPECT_FALSE(LoadSettings(S, Unreachable()));
    EXPECT_EQ(S.AppDir, Dir.Path());
    EXPECT_EQ(S.ProgramPath, "eski-yol");
    EXPECT_EQ(S.BarcodeSeparator, "eski-ayrac");
    ExpectServerValuesUntouched();
    EXPECT_EQ(Boxes.Texts(), Texts{});
    EXPECT_EQ(Attempts, Texts{});
    EXPECT_FALSE(Dir.Exists("config.ini"));
}

TEST_F(Settings, LoadWithoutHostFileShowsOneMessageAndTriesNoConnection) {
    Dir.Write("config.ini", "[config]\r\nprgyol=" + Dir.Path() + "zepa\r\nbayrac=$\r\n");
    FillWithMarkers();
    EXPECT_FALSE(LoadSettings(S, Unreachable()));
    EXPECT_EQ(Boxes.Texts(), Texts{HostUnreachableMessage});
    EXPECT_EQ(S.ProgramPath, Dir.Path() + "zepa" + PathDelimiter);
    EXPECT_EQ(S.BarcodeSeparator, "$");
    ExpectServerValuesUntouched();
    EXPECT_EQ(Attempts, Texts{});
}

TEST_F(Settings, LoadReadsBothFilesThenConnectsAndRereadsOnReconnect) {
    const std::string host = Dir.Path() + "zepa" + PathDelimiter;
    Dir.Write("zepa/Config.ini", "[CONFIG]\r\nDataDir=D:\\VERI\\\r\nServerName=srv01\r\n");
    Dir.Write("config.ini", "[config]\r\nprgyol=" + host + "\r\n");

    EXPECT_FALSE(LoadSettings(S, Unreachable()));
    EXPECT_EQ(Boxes.Texts(), Texts{ConnectFailedMessage});
    EXPECT_EQ(Attempts, Texts{"D:\\VERI\\DATA.FDB"});
    EXPECT_EQ(S.ProgramPath, host);
    EXPECT_EQ(S.BarcodeSeparator, "@");
    EXPECT_EQ(S.DataDir, "D:\\VERI\\");
    EXPECT_EQ(S.ServerIp, "srv01");
    EXPECT_EQ(S.ServerTip, "1");

    Dir.Write("config.ini", "[config]\r\nprgyol=" + host + "\r\nbayrac=#\r\n");
    Dir.Write("zepa/Config.ini", "[CONFIG]\r\nDataDir=E:\\YENI\\\r\nServerTip=2\r\n");
    EXPECT_FALSE(LoadSettings(S, Unreachable()));
    EXPECT_EQ(S.BarcodeSeparator, "#");
    EXPECT_EQ(S.DataDir, "E:\\YENI\\");
    EXPECT_EQ(S.ServerIp, "");
    EXPECT_EQ(S.ServerTip, "2");
    EXPECT_EQ(Attempts.back(), ":E:\\YENI\\DATA.FDB");

    EXPECT_TRUE(LoadSettings(S, [](const TSettings&) { return true; }));
}

struct THostCase {
    const char* Name;
    std::string File;
    std::string DataDir, ServerName, ServerIp, ServerTip;
};

TEST_F(Settings, ReadHostConfigTrimsServerTipAndFallsBackToServerName) {
    const THostCase cases[] = {
        {"all keys",
         "[CONFIG]\nDataDir=D:\\VERI\\\nServerName=ad\nServerIp=10.1.1.1\nServerTip=1\n",
         "D:\\VERI\\", "ad", "10.1.1.1", "1"},
        {"tip with blanks around", "[CONFIG]\nServerTip= 2 \n", "", "", "", "2"},
        {"tip of two characters", "[CONFIG]\nServerTip=21\n", "", "", "", "2"},
        {"tip with control characters around",
         "[CONFIG]\nServerTip=\x0b\x01"
         "2\x1f\n",
         "", "", "", "2"},
        {"tip present but empty", "[CONFIG]\nServerTip=\n", "", "", "", ""},
        {"tip absent", "[CONFIG]\nDataDir=x\n", "x", "", "", "1"},
        {"ip absent", "[CONFIG]\nServerName=ad\n", "", "ad", "ad", "1"},
        {"ip empty", "[CONFIG]\nServerName=ad\nServerIp=\n", "", "ad", "ad", "1"},
        {"no CONFIG section", "[Diger]\nDataDir=x\nServerTip=2\n", "", "", "", "1"},
        {"empty file", "", "", "", "", "1"},
    };
    for (const THostCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FillWithMarkers();
        Dir.Write("Config.ini", c.File);
        EXPECT_TRUE(ReadHostConfig(S, Dir.Path() + "Config.ini"));
        EXPECT_EQ(S.DataDir, c.DataDir);
        EXPECT_EQ(S.ServerName, c.ServerName);
        EXPECT_EQ(S.ServerIp, c.ServerIp);
        EXPECT_EQ(S.ServerTip, c.ServerTip);
    }
    EXPECT_EQ(Boxes.Texts(), Texts{});
}

// The host program's file as a Windows installation writes it.
TEST_F(Settings, ReadHostConfigReadsAWindowsHostFile) {
    Dir.Write("Config.ini", "; ZEPA genel ayarları\r\n"
                            "[Genel]\r\n"
                            "DataDir=C:\\YANLIŞ\\\r\n"
                            "\r\n"
                            "[config]\r\n"
                            "PrgDir=C:\\ZEPA\\\r\n"
                            "DATADIR=D:\\VERI\\\r\n"
                            "DataWinDir=D:\\VERI\\WIN;eski,yeni\r\n"
                            ";ServerIp=10.0.0.99\r\n"
                            "# ServerTip=1\r\n"
                            "servername=Şube-Sunucu\r\n"
                            "ServerIp=\r\n"
                            "ServerTip = 2\r\n"
                            "LocalDir=C:\\ZEPA\\LOCAL\\\r\n");
    ASSERT_TRUE(ReadHostConfig(S, Dir.Path() + "Config.ini"));
    EXPECT_EQ(S.DataDir, "D:\\VERI\\");
    EXPECT_EQ(S.ServerName, "Şube-Sunucu");
    EXPECT_EQ(S.ServerIp, "Şube-Sunucu");
    EXPECT_EQ(S.ServerTip, "2");
    EXPECT_EQ(BuildDatabaseName(S.ServerIp, S.ServerTip, S.DataDir),
              "Şube-Sunucu:D:\\VERI\\DATA.FDB");
    EXPECT_EQ(TIniFile(Dir.Path() + "Config.ini").ReadString("CONFIG", "DataWinDir", "?"),
              "D:\\VERI\\WIN;eski,yeni");
    EXPECT_EQ(Boxes.Texts(), Texts{});
}

TEST_F(Settings, ApplyWritesNothingWhenTheSettingsDoNotWork) {
    ASSERT_FALSE(LoadSettings(S, Unreachable())); // sets AppDir, as at start-up
    S.BarcodeSeparator = "$";

    S.ProgramPath = Dir.Path() + "yok";
    EXPECT_FALSE(ApplySettings(S, Unreachable()));
    EXPECT_EQ(S.ProgramPath, Dir.Path() + "yok" + PathDelimiter);
    EXPECT_EQ(Boxes.Texts(), Texts{HostUnreachableMessage});
    EXPECT_FALSE(Dir.Exists("config.ini"));

    Dir.Write("zepa/Config.ini", "[CONFIG]\r\nDataDir=D:\\VERI\\\r\n");
    S.ProgramPath = Dir.Path() + "zepa";
    EXPECT_FALSE(ApplySettings(S, Unreachable()));
    EXPECT_EQ(Boxes.Texts(), (Texts{HostUnreachableMessage, ConnectFailedMessage}));
    EXPECT_FALSE(Dir.Exists("config.ini"));

    const std::string own = "; eski\r\n[config]\r\nprgyol=C:\\ESKI\\\r\n";
    Dir.Write("config.ini", own);
    EXPECT_FALSE(ApplySettings(S, Unreachable()));
    EXPECT_EQ(Dir.Read("config.ini"), own);

    // Reached: the path with its delimiter and the separator are kept, the rest of the file too.
    EXPECT_TRUE(ApplySettings(S, [](const TSettings&) { return true; }));
    EXPECT_EQ(Dir.Read("config.ini"), "; eski\r\n[config]\r\nprgyol=" + Dir.Path() + "zepa" +
                                          PathDelimiter + "\r\nbayrac=$\r\n");
}

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A rewrite of a config.ini that holds a password leaves the file to its
// owner, whatever its mode was; any other config.ini keeps its mode.
TEST_F(Settings, ApplyWritesAConfigHoldingAPasswordForItsOwnerAlone) {
    Dir.Write("zepa/Config.ini", "[CONFIG]\r\nDataDir=D:\\VERI\\\r\n");
    const std::string file = Dir.Path() + "config.ini";
    const struct {
        std::string text;
        mode_t before;
        mode_t after;
    } rows[] = {
        {"[config]\r\nprgyol=x\r\n[server]\r\npassword=g;1,2\r\n", 0644, 0600},
        {"[config]\r\nprgyol=x\r\n[server]\r\npassword=g;1,2\r\n", 0640, 0600},
        {"[config]\r\nprgyol=x\r\n[server]\r\npassword=g;1,2\r\n", 0600, 0600},
        {"[config]\r\nprgyol=x\r\n[server]\r\nuser=sayim\r\npassword=\r\n", 0644, 0644},
        {"[config]\r\nprgyol=x\r\n", 0640, 0640},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text + " " + std::to_string(row.before));
        Dir.Write("config.ini", row.text);
        ASSERT_EQ(chmod(file.c_str(), row.before), 0);
        S.AppDir = Dir.Path();
        S.ProgramPath = Dir.Path() + "zepa";
        S.BarcodeSeparator = "$";
        EXPECT_TRUE(ApplySettings(S, [](const TSettings&) { return true; }));
        EXPECT_EQ(ModeOf(file), row.after);
        EXPECT_EQ(TIniFile(file).ReadString("config", "bayrac", ""), "$");
        const std::string password = row.text.find("g;1,2") == std::string::npos ? "" : "g;1,2";
        EXPECT_EQ(TIniFile(file).ReadString("server", "password", ""), password);
    }
    EXPECT_EQ(Boxes.Texts(), Texts{});
}

TEST_F(Settings, WireCryptIsEnabledOrRequiredAndAnyOtherValueRequiresEncryption) {
    const std::string file = Dir.Path() + "config.ini";
    const struct {
        const char* lines;
        TWireCrypt expected;
        std::string stderrLine;
    } rows[] = {
        {"", TWireCrypt::Enabled, ""},
        {"wire_crypt=\r\n", TWireCrypt::Enabled, ""},
        {"wire_crypt=enabled\r\n", TWireCrypt::Enabled, ""},
        {"Wire_Crypt = Enabled \r\n", TWireCrypt::Enabled, ""},
        {"wire_crypt=required\r\n", TWireCrypt::Required, ""},
        {"wire_crypt=REQUIRED\r\n", TWireCrypt::Required, ""},
        {"wire_crypt=disabled\r\n", TWireCrypt::Required,
         "kovrin-robot: wire_crypt in " + file +
             " is \"disabled\", neither enabled nor required; the link must be encrypted\n"},
        {"wire_crypt=evet\r\n", TWireCrypt::Required,
         "kovrin-robot: wire_crypt in " + file +
             " is \"evet\", neither enabled nor required; the link must be encrypted\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.lines);
        Dir.Write("config.ini", std::string("[config]\r\nprgyol=yok\r\n[server]\r\n") + row.lines);
        S.WireCrypt =
            row.expected == TWireCrypt::Enabled ? TWireCrypt::Required : TWireCrypt::Enabled;
        testing::internal::CaptureStderr();
        LoadSettings(S, Unreachable());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.stderrLine);
        // The line without its "kovrin-robot: " and its end of line.
        if (!row.stderrLine.empty()) {
            EXPECT_TRUE(Logged(row.stderrLine.substr(14, row.stderrLine.size() - 15)));
        }
        EXPECT_EQ(S.WireCrypt, row.expected);
    }
}

// Each attempt records what failed, with the path or database name it
// concerned; a success clears what an earlier attempt recorded.
TEST_F(Settings, TheLastFailureIsRecordedWithWhereItHappened) {
    const auto reached = [](const TSettings&) { return true; };
    const std::string host = Dir.Path() + "zepa" + PathDelimiter;
    const struct {
        const char* name;
        std::function<bool()> attempt;
        TSettingsFailure failure;
        std::string text;
    } steps[] = {
        {"load without config.ini", [&] { return LoadSettings(S, Unreachable()); },
         TSettingsFailure::OwnConfigMissing,
         "config.ini is missing at " + Dir.Path() + "config.ini"},
        {"load without the host file",
         [&] {
             Dir.Write("config.ini", "[config]\r\nprgyol=" + host + "\r\n");
             return LoadSettings(S, Unreachable());
         },
         TSettingsFailure::HostConfigMissing,
         "the host program's Config.ini is missing at " + host + "Config.ini"},
        {"load, the server not reached",
         [&] {
             Dir.Write("zepa/Config.ini",
                       "[CONFIG]\r\nDataDir=D:\\VERI\\\r\nServerTip=2\r\nServerIp=10.0.0.7\r\n");
             return LoadSettings(S, Unreachable());
         },
         TSettingsFailure::ServerRefused,
         "the server 10.0.0.7:D:\\VERI\\DATA.FDB was not reached or its version was refused"},
        {"load, the server reached", [&] { return LoadSettings(S, reached); },
         TSettingsFailure::None, ""},
        {"apply, a directory without the host file",
         [&] {
             S.ProgramPath = Dir.Path() + "yok";
             return ApplySettings(S, reached);
         },
         TSettingsFailure::HostConfigMissing,
         "the host program's Config.ini is missing at " + Dir.Path() + "yok" + PathDelimiter +
             "Config.ini"},
        {"apply, the server not reached",
         [&] {
             S.ProgramPath = host;
             return ApplySettings(S, Unreachable());
         },
         TSettingsFailure::ServerRefused,
         "the server 10.0.0.7:D:\\VERI\\DATA.FDB was not reached or its version was refused"},
        {"apply, the server reached", [&] { return ApplySettings(S, reached); },
         TSettingsFailure::None, ""},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(step.attempt(), step.failure == TSettingsFailure::None);
        EXPECT_EQ(S.Failure, step.failure);
        EXPECT_EQ(SettingsFailureText(S), step.text);
    }
}

// Each number of config.ini is held to its range: out of it, the nearer end
// is used; unreadable, the default; each is noted (key, value, value used) and
// told once, on standard error and in one message box.
TEST_F(Settings, NumbersOutOfTheirRangeAreHeldToItAndTold) {
    const struct {
        const char* lines; // of section server, or a whole section
        int TSettings::*field;
        int used;
        const char* note; // empty: in range, nothing noted
    } cases[] = {
        {"lookup_wait_ms=0", &TSettings::LookupWaitMs, 200,
         "config.ini [server] lookup_wait_ms=0 is out of range 200..10000; 200 is used"},
        {"lookup_wait_ms=600000", &TSettings::LookupWaitMs, 10000,
         "config.ini [server] lookup_wait_ms=600000 is out of range 200..10000; 10000 is used"},
        {"lookup_wait_ms=200", &TSettings::LookupWaitMs, 200, ""},
        {"lookup_wait_ms=1,5", &TSettings::LookupWaitMs, 1500,
         "config.ini [server] lookup_wait_ms=1,5 is not a whole number; 1500 is used"},
        {"connect_wait_ms=0", &TSettings::ConnectWaitMs, 500,
         "config.ini [server] connect_wait_ms=0 is out of range 500..60000; 500 is used"},
        {"connect_wait_ms=99999999999999999999", &TSettings::ConnectWaitMs, 60000,
         "config.ini [server] connect_wait_ms=99999999999999999999 is out of range 500..60000; "
         "60000 is used"},
        {"call_limit_ms=50", &TSettings::CallLimitMs, 2000,
         "config.ini [server] call_limit_ms=50 is out of range 2000..600000; 2000 is used"},
        {"call_limit_ms=100", &TSettings::CallLimitMs, 2000,
         "config.ini [server] call_limit_ms=100 is out of range 2000..600000; 2000 is used"},
        {"call_limit_ms=600001", &TSettings::CallLimitMs, 600000,
         "config.ini [server] call_limit_ms=600001 is out of range 2000..600000; 600000 is used"},
        {"lookup_wait_ms=8000\ncall_limit_ms=3000", &TSettings::CallLimitMs, 8000,
         "config.ini [server] call_limit_ms=3000 is less than lookup_wait_ms=8000; 8000 is used"},
        {"reattach_ms=100", &TSettings::ReattachMs, 1000,
         "config.ini [server] reattach_ms=100 is out of range 1000..600000; 1000 is used"},
        {"reattach_ms=-5", &TSettings::ReattachMs, 1000,
         "config.ini [server] reattach_ms=-5 is out of range 1000..600000; 1000 is used"},
        {"[catalogue]\nmax_age_hours=721", &TSettings::CatalogueMaxAgeHours, 720,
         "config.ini [catalogue] max_age_hours=721 is out of range 0..720; 720 is used"},
        {"[catalogue]\nmax_age_hours=0", &TSettings::CatalogueMaxAgeHours, 0, ""},
        {"[catalogue]\nmax_age_hours=gün", &TSettings::CatalogueMaxAgeHours, 12,
         "config.ini [catalogue] max_age_hours=gün is not a whole number; 12 is used"},
        {"[scan]\nserial_memory_days=366", &TSettings::SerialMemoryDays, 365,
         "config.ini [scan] serial_memory_days=366 is out of range 0..365; 365 is used"},
        {"[scan]\nserial_memory_days=-1", &TSettings::SerialMemoryDays, 0,
         "config.ini [scan] serial_memory_days=-1 is out of range 0..365; 0 is used"},
        {"[scan]\nserial_memory_days=0", &TSettings::SerialMemoryDays, 0, ""},
        {"[scan]\nbaud=115200", &TSettings::ScanBaud, 115200, ""},
        {"[scan]\nbaud=300", &TSettings::ScanBaud, 1200,
         "config.ini [scan] baud=300 is out of range 1200..4000000; 1200 is used"},
        {"[scan]\nbaud=hızlı", &TSettings::ScanBaud, 9600,
         "config.ini [scan] baud=hızlı is not a whole number; 9600 is used"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        Dir.Write("config.ini", std::string("[config]\nbayrac=@\n[server]\n") + c.lines + "\n");
        TSettings s;
        s.Home = Dir.Path();
        LoadSettings(s, Unreachable());
        EXPECT_EQ(s.*c.field, c.used);
        if (*c.note)
            EXPECT_EQ(s.OutOfRange, Texts{c.note});
        else
            EXPECT_TRUE(s.OutOfRange.empty()) << s.OutOfRange.front();
    }

    // Told once: a line each on standard error, one box with all of them.
    Dir.Write("config.ini", "[server]\nlookup_wait_ms=0\nreattach_ms=100\n");
    TSettings s;
    s.Home = Dir.Path();
    LoadSettings(s, Unreachable());
    const std::size_t before = Boxes.Texts().size();
    testing::internal::CaptureStderr();
    TellSettingsOutOfRange(s);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "kovrin-robot: " + s.OutOfRange[0] + "\nkovrin-robot: " + s.OutOfRange[1] + "\n");
    EXPECT_TRUE(Logged(s.OutOfRange[0]) && Logged(s.OutOfRange[1])) << Dir.Read(LogFileName);
    ASSERT_EQ(Boxes.Texts().size(), before + 1);
    EXPECT_EQ(Boxes.Texts().back(),
              std::string(OutOfRangeMessage) + "\r\n" + s.OutOfRange[0] + "\r\n" + s.OutOfRange[1]);
}

// The scanner's words: absent means today's scanner (layout keys, Enter, the
// keyboard alone); a word that is none of the choices keeps that and is noted.
TEST_F(Settings, ScannerWordsAreReadAndAnUnknownOneKeepsTheDefault) {
    const struct {
        const char* lines;
        TScanKeyboard keyboard;
        TScanSuffix suffix;
        const char* port;
        const char* note;
    } cases[] = {
        {"", TScanKeyboard::Layout, TScanSuffix::Enter, "", ""},
        {"keyboard=us\nsuffix=tab", TScanKeyboard::Us, TScanSuffix::Tab, "", ""},
        {"keyboard=Layout\nsuffix=CRLF\nsource=keyboard", TScanKeyboard::Layout, TScanSuffix::CrLf,
         "", ""},
        {"suffix=any\nsource=serial:/dev/ttyACM0", TScanKeyboard::Layout, TScanSuffix::Any,
         "/dev/ttyACM0", ""},
        {"keyboard=tr", TScanKeyboard::Layout, TScanSuffix::Enter, "",
         "config.ini [scan] keyboard=tr is not one of layout, us; layout is used"},
        {"suffix=lf", TScanKeyboard::Layout, TScanSuffix::Enter, "",
         "config.ini [scan] suffix=lf is not one of enter, tab, crlf, any; enter is used"},
        {"source=/dev/ttyACM0", TScanKeyboard::Layout, TScanSuffix::Enter, "",
         "config.ini [scan] source=/dev/ttyACM0 is neither keyboard nor serial:/dev/PATH; "
         "keyboard is used"},
        {"source=serial:", TScanKeyboard::Layout, TScanSuffix::Enter, "",
         "config.ini [scan] source=serial: is neither keyboard nor serial:/dev/PATH; "
         "keyboard is used"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        Dir.Write("config.ini", std::string("[config]\nbayrac=@\n[scan]\n") + c.lines + "\n");
        TSettings s;
        s.Home = Dir.Path();
        LoadSettings(s, Unreachable());
        EXPECT_EQ(s.ScanKeyboard, c.keyboard);
        EXPECT_EQ(s.ScanSuffix, c.suffix);
        EXPECT_EQ(s.ScanPort, c.port);
        EXPECT_EQ(s.ScanBaud, 9600);
        EXPECT_EQ(s.OutOfRange, *c.note ? Texts{c.note} : Texts{});
    }
}

TEST_F(Settings, CredentialsComeFromEnvironmentThenOwnFile) {
    TEnvVar noUser("KOVRIN_DB_USER", nullptr);
    TEnvVar noPassword("KOVRIN_DB_PASSWORD", nullptr);
    // No password is built in: without one the server refuses the account.
    TCredentials account = DatabaseCredentials(Dir.Path());
    EXPECT_EQ(account.User, "sysdba");
    EXPECT_EQ(account.Password, "");

    Dir.Write("config.ini", "[config]\r\nbayrac=@\r\n[Server]\r\nUser=sayim\r\npassword=g;1,2\r\n");
    account = DatabaseCredentials(Dir.Path());
    EXPECT_EQ(account.User, "sayim");
    EXPECT_EQ(account.Password, "g;1,2");

    TEnvVar user("KOVRIN_DB_USER", "ortam");
    account = DatabaseCredentials(Dir.Path());
    EXPECT_EQ(account.User, "ortam");
    EXPECT_EQ(account.Password, "g;1,2");

    TEnvVar password("KOVRIN_DB_PASSWORD", "ortam-sifre");
    EXPECT_EQ(DatabaseCredentials(Dir.Path()).Password, "ortam-sifre");

    TEnvVar emptyUser("KOVRIN_DB_USER", "");
    Dir.Write("config.ini", "[server]\r\nuser=\r\n");
    EXPECT_EQ(DatabaseCredentials(Dir.Path()).User, "sysdba");
}

// The operator learns of a refused password file through the message box,
// which names the file and never the password; the environment's password
// needs no file at all.
TEST_F(Settings, APasswordFileOthersHaveAccessToIsRefusedThroughTheMessageBox) {
    TEnvVar noPassword("KOVRIN_DB_PASSWORD", nullptr);
    const std::string file = Dir.Path() + "config.ini";
    Dir.Write("config.ini", "[server]\r\nuser=sayim\r\npassword=g;1,2\r\n");
    Texts expected;
    for (const mode_t mode : {0640, 0644, 0604, 0602, 0610}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(file.c_str(), mode), 0);
        testing::internal::CaptureStderr();
        const TCredentials account = DatabaseCredentials(Dir.Path());
        const std::string output = testing::internal::GetCapturedStderr();
        EXPECT_EQ(account.User, "sayim");
        EXPECT_EQ(account.Password, "");
        expected.push_back(PasswordFileRefusedMessage(file));
        EXPECT_EQ(Boxes.Texts(), expected);
        EXPECT_EQ(output, "kovrin-robot: the password in " + file +
                              " is not used: other users have access to the file (chmod 600 " +
                              file + ")\n");
        EXPECT_EQ(Boxes.Texts().back().find("g;1,2"), std::string::npos);
        EXPECT_TRUE(Logged("the password in " + file + " is not used"));
        EXPECT_FALSE(Logged("g;1,2"));
    }
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    EXPECT_EQ(DatabaseCredentials(Dir.Path()).Password, "g;1,2");
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    TEnvVar password("KOVRIN_DB_PASSWORD", "ortam-sifre");
    EXPECT_EQ(DatabaseCredentials(Dir.Path()).Password, "ortam-sifre");
    EXPECT_EQ(Boxes.Texts(), expected);
}

// Runs, while it lives, with the rights of another user than the owner of
// the files the test made: as root, the effective user becomes nobody (root
// reads and writes every file); otherwise FileName is closed to its owner.
// The log is opened first, so that its lines still reach it.
class TOtherUser {
  public:
    TOtherUser(const std::string& dir, const std::string& fileName) : FFile(fileName) {
        qCWarning(LogApp) << "the test goes on as another user";
        // Nobody may enter the directory, and read what the test leaves open.
        EXPECT_EQ(chmod(dir.c_str(), 0755), 0);
        if (geteuid() == 0) {
            EXPECT_EQ(seteuid(65534), 0);
            FRoot = true;
        } else {
            EXPECT_EQ(chmod(FFile.c_str(), 0), 0);
        }
    }
    ~TOtherUser() {
        if (FRoot)
            EXPECT_EQ(seteuid(0), 0);
        else
            EXPECT_EQ(chmod(FFile.c_str(), 0600), 0);
    }
    TOtherUser(const TOtherUser&) = delete;
    TOtherUser& operator=(const TOtherUser&) = delete;

  private:
    std::string FFile;
    bool FRoot = false;
};

std::string Utf16Le(const std::string& ascii) {
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii)
        bytes += std::string{c, '\0'};
    return bytes;
}

// One read judges the settings, and the start, the reconnect and the tools
// take its verdict: a start fails with the box, a reconnect keeps the
// settings in use and tells the same box and, in the log, why.
TEST_F(Settings, OneReadJudgesTheSettingsForTheStartAndTheReconnectAlike) {
    const std::string own = Dir.Path() + "config.ini";
    const std::string host = Dir.Path() + "zepa" + PathDelimiter;
    Dir.Write("zepa/Config.ini", "[CONFIG]\r\nDataDir=D:\\VERI\\\r\n");
    const std::string good = "[config]\r\nprgyol=" + host + "\r\nbayrac=#\r\n";
    const struct {
        const char* name;
        std::string file; // config.ini
        TSettingsFailure failure;
        std::string box;  // empty: none
        std::string text; // SettingsReadFailureText
    } cases[] = {
        {"separator empty", "[config]\r\nprgyol=" + host + "\r\nbayrac=\r\n",
         TSettingsFailure::BadSeparator, SeparatorMissingMessage,
         "bayrac in " + own + " is \"\", not one printable ASCII character"},
        {"separator of two bytes", "[config]\nprgyol=" + host + "\nbayrac=ş\n",
         TSettingsFailure::BadSeparator, SeparatorMissingMessage,
         "bayrac in " + own + " is \"ş\", not one printable ASCII character"},
        {"separator of two characters", "[config]\nprgyol=" + host + "\nbayrac=ab\n",
         TSettingsFailure::BadSeparator, SeparatorMissingMessage,
         "bayrac in " + own + " is \"ab\", not one printable ASCII character"},
        {"config.ini in UTF-16", Utf16Le(good), TSettingsFailure::OwnConfigUnreadable,
         "Ayar dosyası okunamıyor: dosya UTF-8 değil\r\n" + own,
         "config.ini at " + own + " cannot be read: not UTF-8 but UTF-16"},
        {"config.ini in a Windows code page", "[config]\nprgyol=C:\\ZEPA\xDD\\\nbayrac=#\n",
         TSettingsFailure::OwnConfigUnreadable,
         "Ayar dosyası okunamıyor: dosya UTF-8 değil\r\n" + own,
         "config.ini at " + own + " cannot be read: not UTF-8"},
        {"host directory without Config.ini", "[config]\nprgyol=" + Dir.Path() + "yok\nbayrac=#\n",
         TSettingsFailure::HostConfigMissing, HostUnreachableMessage,
         "the host program's Config.ini is missing at " + Dir.Path() + "yok" + PathDelimiter +
             "Config.ini"},
        {"no config.ini", "", TSettingsFailure::OwnConfigMissing, "",
         "config.ini is missing at " + own},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.failure == TSettingsFailure::OwnConfigMissing)
            QFile::remove(QString::fromStdString(own));
        else
            Dir.Write("config.ini", c.file);
        const TSettings read = ReadSettings(Dir.Path());
        EXPECT_EQ(read.Failure, c.failure);
        EXPECT_EQ(SettingsReadFailureText(read), c.text);
        const Texts box = c.box.empty() ? Texts{} : Texts{c.box};

        // The start.
        std::size_t seen = Boxes.Texts().size();
        TSettings start;
        start.Home = Dir.Path();
        EXPECT_FALSE(LoadSettings(start, Unreachable()));
        EXPECT_EQ(start.Failure, c.failure);
        EXPECT_EQ(SettingsFailureText(start), c.text);
        EXPECT_EQ(Since(seen), box);

        // The reconnect: the settings in use stay, every value of them.
        Dir.Write("config.ini", good);
        TSettings inUse;
        inUse.Home = Dir.Path();
        ASSERT_TRUE(LoadSettings(inUse, [](const TSettings&) { return true; }));
        inUse.SettingsValid = true;
        if (c.failure == TSettingsFailure::OwnConfigMissing)
            QFile::remove(QString::fromStdString(own));
        else
            Dir.Write("config.ini", c.file);
        const TSettings before = inUse;
        seen = Boxes.Texts().size();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(ReloadSettings(inUse));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Since(seen), box);
        EXPECT_EQ(err, "kovrin-robot: " + c.text + "; the settings in use are kept\n");
        EXPECT_TRUE(Logged(c.text + "; the settings in use are kept"));
        EXPECT_EQ(inUse.BarcodeSeparator, "#");
        EXPECT_EQ(inUse.ProgramPath, before.ProgramPath);
        EXPECT_EQ(inUse.DataDir, before.DataDir);
        EXPECT_EQ(inUse.Failure, TSettingsFailure::None);
        EXPECT_TRUE(inUse.SettingsValid);
    }
}

// A snapshot without a fault replaces the settings in use whole, its
// replaced numbers told as at the start.
TEST_F(Settings, AReconnectTakesSoundSettingsWhole) {
    const std::string host = Dir.Path() + "zepa" + PathDelimiter;
    Dir.Write("zepa/Config.ini", "[CONFIG]\r\nDataDir=D:\\VERI\\\r\n");
    Dir.Write("config.ini", "[config]\r\nprgyol=" + host + "\r\nbayrac=#\r\n");
    S.SettingsValid = LoadSettings(S, [](const TSettings&) { return true; });
    ASSERT_TRUE(S.SettingsValid);
    Dir.Write("yeni/Config.ini", "[CONFIG]\r\nDataDir=E:\\YENI\\\r\nServerTip=2\r\n"
                                 "ServerIp=10.0.0.9\r\n");
    Dir.Write("config.ini", "[config]\r\nprgyol=" + Dir.Path() +
                                "yeni\r\nbayrac=$\r\n"
                                "[server]\r\ncall_limit_ms=50\r\n");
    EXPECT_TRUE(ReloadSettings(S));
    EXPECT_EQ(S.BarcodeSeparator, "$");
    EXPECT_EQ(BuildDatabaseName(S.ServerIp, S.ServerTip, S.DataDir), "10.0.0.9:E:\\YENI\\DATA.FDB");
    EXPECT_EQ(S.CallLimitMs, 2000);
    EXPECT_TRUE(S.SettingsValid);
    EXPECT_EQ(S.Home, Dir.Path());
    ASSERT_EQ(Boxes.Texts().size(), 1u);
    EXPECT_EQ(Boxes.Texts()[0].rfind(OutOfRangeMessage, 0), 0u) << Boxes.Texts()[0];
}

// A settings file that another user owns and keeps to itself (mode 0600, the
// rule for a file holding a password) is told as unreadable, with its path
// and the system's reason, never as a missing host file.
TEST_F(Settings, ASettingsFileThatCannotBeReadIsToldWithItsPathAndReason) {
    const std::string host = Dir.Path() + "zepa" + PathDelimiter;
    Dir.Write("zepa/Config.ini", "[CONFIG]\r\nDataDir=D:\\VERI\\\r\n");
    Dir.Write("config.ini", "[config]\r\nprgyol=" + host + "\r\nbayrac=#\r\n");
    ASSERT_EQ(chmod((host + "Config.ini").c_str(), 0644), 0);
    ASSERT_EQ(chmod((Dir.Path() + "zepa").c_str(), 0755), 0);
    const std::string own = Dir.Path() + "config.ini";
    {
        const TOtherUser other(Dir.Path(), own);
        EXPECT_FALSE(LoadSettings(S, Unreachable()));
    }
    EXPECT_EQ(S.Failure, TSettingsFailure::OwnConfigUnreadable);
    EXPECT_EQ(SettingsFailureText(S),
              "config.ini at " + own + " cannot be read: permission denied");
    EXPECT_EQ(Boxes.Texts(), Texts{"Ayar dosyası okunamıyor: dosyaya erişim izni yok\r\n" + own});
    EXPECT_EQ(Attempts, Texts{});

    // The host's file alike.
    ASSERT_EQ(chmod(own.c_str(), 0644), 0);
    ASSERT_EQ(chmod((host + "Config.ini").c_str(), 0600), 0);
    const std::size_t seen = Boxes.Texts().size();
    {
        const TOtherUser other(Dir.Path(), host + "Config.ini");
        EXPECT_FALSE(LoadSettings(S, Unreachable()));
    }
    EXPECT_EQ(S.Failure, TSettingsFailure::HostConfigUnreadable);
    EXPECT_EQ(SettingsFailureText(S), "the host program's Config.ini at " + host +
                                          "Config.ini cannot be read: permission denied");
    EXPECT_EQ(Since(seen), Texts{std::string(HostUnreachableMessage) +
                                 "\r\nAyar dosyası okunamıyor: dosyaya erişim izni yok\r\n" + host +
                                 "Config.ini"});
}

// Settings that reached the server but could not be kept: the operator is
// told (the program runs on with them), the log names the file and the reason.
TEST_F(Settings, ApplyTellsWhenConfigIniCannotBeWritten) {
    const std::string host = Dir.Path() + "zepa" + PathDelimiter;
    Dir.Write("zepa/Config.ini", "[CONFIG]\r\nDataDir=D:\\VERI\\\r\n");
    ASSERT_EQ(chmod((host + "Config.ini").c_str(), 0644), 0);
    ASSERT_EQ(chmod((Dir.Path() + "zepa").c_str(), 0755), 0);
    ASSERT_FALSE(LoadSettings(S, Unreachable())); // sets AppDir, as at start-up
    S.ProgramPath = host;
    S.BarcodeSeparator = "#";
    {
        // The program directory is read-only to the user that runs the program.
        const TOtherUser other(Dir.Path(), Dir.Path());
        EXPECT_TRUE(ApplySettings(S, [](const TSettings&) { return true; }));
    }
    EXPECT_FALSE(Dir.Exists("config.ini"));
    EXPECT_EQ(Boxes.Texts(),
              Texts{std::string(SettingsNotSavedMessage) + ": dosyaya erişim izni yok"});
    EXPECT_TRUE(Logged("the settings were not saved to " + Dir.Path() + "config.ini: "))
        << Dir.Read(LogFileName);
}

TEST(WriteLockWait, StaysWithinHalfTheCallLimitAndTenSeconds) {
    const std::pair<int, int> cases[] = {{2000, 1},   {3999, 1},   {4000, 2},   {12000, 6},
                                         {20000, 10}, {30000, 10}, {600000, 10}};
    for (const auto& [callLimitMs, seconds] : cases)
        EXPECT_EQ(WriteLockWaitSeconds(callLimitMs), seconds) << callLimitMs;
}

} // namespace
