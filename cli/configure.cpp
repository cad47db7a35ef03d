#include "cli/configure.h"

#include "common/text.h"
#include "config/ini_file.h"
#include "config/log.h"
#include "config/log_categories.h"
#include "config/settings.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <optional>
#include <string_view>

namespace kovrin {
namespace {

struct TAssignment {
    std::string Section;
    std::string Key;
    std::string Value;
};

// A key --configure writes, and the check of its value: empty when the value
// is good, else why not.
struct TConfigKey {
    const char* Section;
    const char* Key;
    std::function<std::string(std::string& value)> Check;
};

std::string CheckNumber(const TNumberSetting& setting, const std::string& value) {
    long long number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    const std::string range = std::to_string(setting.Least) + ".." + std::to_string(setting.Most);
    if (value.empty() || error == std::errc::invalid_argument || end != value.data() + value.size())
        return "is not a whole number";
    if (error != std::errc() || number < setting.Least || number > setting.Most)
        return "is out of range " + range;
    return {};
}

// A check that Value is one of Words.
std::function<std::string(std::string&)> OneOf(std::vector<std::string> words) {
    return [words = std::move(words)](std::string& value) -> std::string {
        std::string names;
        for (const std::string& word : words) {
            if (value == word)
                return {};
            names += (names.empty() ? "" : ", ") + word;
        }
        return "is not one of " + names;
    };
}

std::vector<TConfigKey> ConfigKeys() {
    std::vector<TConfigKey> keys = {
        {"config", "prgyol",
         [](std::string& value) -> std::string {
             if (value.empty())
                 return "is empty";
             // As the settings dialog stores it: with its delimiter.
             value = AddBackslash(value);
             return {};
         }},
        {"config", "bayrac",
         [](std::string& value) -> std::string {
             return SeparatorValid(value) ? "" : "is not one printable ASCII character";
         }},
        {"server", "user",
         [](std::string& value) -> std::string { return Trim(value).empty() ? "is empty" : ""; }},
        {"server", "wire_crypt",
         [](std::string& value) -> std::string {
             return value == "enabled" || value == "required" ? ""
                                                              : "is neither enabled nor required";
         }},
        {"scan", "keyboard", OneOf({"layout", "us"})},
        {"scan", "suffix", OneOf({"enter", "tab", "crlf", "any"})},
        {"scan", "shelf_again", OneOf({"recount", "continue"})},
        {"scan", "source",
         [](std::string& value) -> std::string {
             return value == "keyboard" || (value.starts_with("serial:/") && value.size() > 8)
                        ? ""
                        : "is neither keyboard nor serial:/dev/PATH";
         }},
    };
    for (const TNumberSetting& setting : NumberSettings)
        keys.push_back({setting.Section, setting.Key,
                        [&setting](std::string& value) { return CheckNumber(setting, value); }});
    return keys;
}

// Assignment read and checked, or the reason it is refused.
std::optional<TAssignment> ReadAssignment(const std::string& assignment, std::string& refusal) {
    const std::size_t equals = assignment.find('=');
    const std::size_t dot = assignment.find('.');
    if (equals == std::string::npos || dot == std::string::npos || dot > equals) {
        refusal = assignment + ": not SECTION.KEY=VALUE";
        return std::nullopt;
    }
    TAssignment read{assignment.substr(0, dot), assignment.substr(dot + 1, equals - dot - 1),
                     assignment.substr(equals + 1)};
    const std::string name = read.Section + "." + read.Key;
    if (read.Value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        refusal = name + ": a value is one line";
        return std::nullopt;
    }
    if (name == "server.password") {
        refusal = "server.password is never taken from the command line, which other users "
                  "can see; give it on standard input with --password-stdin";
        return std::nullopt;
    }
    for (const TConfigKey& key : ConfigKeys()) {
        if (read.Section != key.Section || read.Key != key.Key)
            continue;
        if (const std::string why = key.Check(read.Value); !why.empty()) {
            refusal = name + "=" + assignment.substr(equals + 1) + " " + why;
            return std::nullopt;
        }
        return read;
    }
    refusal = "unknown key " + name;
    return std::nullopt;
}

// The value Key will have: the one given, else the file's.
std::string ValueAfter(const std::vector<TAssignment>& given, const TIniFile& ini,
                       const char* section, const char* key) {
    for (const TAssignment& a : given)
        if (a.Section == section && a.Key == key)
            return a.Value;
    return Trim(ini.ReadString(section, key, ""));
}

int Refuse(const std::string& why) {
    Tell(LogApp, "--configure: " + why + "; nothing was written");
    return 2;
}

} // namespace

int RunConfigure(const std::string& home, const std::vector<std::string>& assignments,
                 bool passwordStdin, std::istream& input) {
    std::vector<TAssignment> given;
    for (const std::string& assignment : assignments) {
        std::string refusal;
        const std::optional<TAssignment> read = ReadAssignment(assignment, refusal);
        if (!read)
            return Refuse(refusal);
        given.push_back(*read);
    }
    const std::string fileName = AddBackslash(home) + OwnConfigName;
    TIniFile ini(fileName);
    if (!ini.ReadProblem().empty() || !ini.EncodingProblem().empty())
        return Refuse(fileName + " cannot be read: " + ini.ReadProblem() + ini.EncodingProblem());

    // The lookup's wait within the call limit, each as the settings will read
    // it: a value of the file out of its range is held to the range.
    const auto number = [&](const TNumberSetting& setting) {
        const std::string text = ValueAfter(given, ini, setting.Section, setting.Key);
        long long value = TSettings{}.*setting.Field;
        std::from_chars(text.data(), text.data() + text.size(), value);
        return static_cast<int>(std::clamp<long long>(value, setting.Least, setting.Most));
    };
    const auto setting = [](std::string_view key) {
        return *std::find_if(std::begin(NumberSettings), std::end(NumberSettings),
                             [key](const TNumberSetting& s) { return s.Key == key; });
    };
    const int lookupWait = number(setting("lookup_wait_ms"));
    const int callLimit = number(setting("call_limit_ms"));
    if (callLimit < lookupWait)
        return Refuse("server.call_limit_ms=" + std::to_string(callLimit) +
                      " is less than server.lookup_wait_ms=" + std::to_string(lookupWait));

    if (passwordStdin) {
        std::string password;
        std::getline(input, password);
        if (!password.empty() && password.back() == '\r')
            password.pop_back();
        if (password.empty())
            return Refuse("--password-stdin found no password on standard input");
        given.push_back({"server", "password", password});
    }
    // A password is in the file, or is about to be: no moment open to others.
    if (passwordStdin || !ini.ReadString("server", "password", "").empty())
        ini.KeepToOwner();
    for (const TAssignment& a : given) {
        if (!ini.WriteString(a.Section, a.Key, a.Value)) {
            Tell(LogApp, "--configure: " + fileName + " cannot be written: " + ini.WriteProblem());
            return 1;
        }
        // The password's value never reaches a line.
        const bool secret = a.Section == "server" && a.Key == "password";
        qCInfo(LogApp).noquote() << QString::fromStdString("--configure: " + fileName + ": " +
                                                           a.Section + "." + a.Key +
                                                           (secret ? " set" : "=" + a.Value));
    }
    return 0;
}

} // namespace kovrin
