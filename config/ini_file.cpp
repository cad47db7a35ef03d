#include "config/ini_file.h"

// Byte strings in and out: no wide-character conversion, so UTF-8 passes through untouched.
#define SI_NO_CONVERSION
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QStringDecoder>
#include <SimpleIni.h>
#include <optional>
#include <string_view>
#include <vector>

namespace kovrin {
namespace {

#ifdef _WIN32
constexpr std::string_view DefaultNewLine = "\r\n";
#else
constexpr std::string_view DefaultNewLine = "\n";
#endif
constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

// The system's reason of a failed file operation, starting in lower case as
// it goes after a colon.
std::string ReasonOf(const QFileDevice& file) {
    QString reason = file.errorString();
    if (!reason.isEmpty())
        reason[0] = reason[0].toLower();
    return reason.toStdString();
}

// The file's bytes: empty when there is no such file, nothing when it exists
// but cannot be read (Problem then says why, in the system's words).
std::optional<std::string> ReadAll(const std::string& fileName, std::string* problem = nullptr) {
    QFile file(QString::fromUtf8(fileName));
    if (!file.exists())
        return std::string();
    const auto failed = [&file, problem]() -> std::optional<std::string> {
        if (problem)
            *problem = ReasonOf(file);
        return std::nullopt;
    };
    if (!file.open(QIODevice::ReadOnly))
        return failed();
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return failed();
    return bytes.toStdString();
}

std::string EncodingProblemOf(const std::string& text) {
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF"))
        return "not UTF-8 but UTF-16";
    QStringDecoder decoder(QStringDecoder::Utf8);
    [[maybe_unused]] const QString decoded =
        decoder.decode(QByteArrayView(text.data(), text.size()));
    return decoder.hasError() ? "not UTF-8" : "";
}

// Empty when written, else why not.
std::string WriteAll(const std::string& fileName, const std::string& bytes, bool ownerOnly) {
    // Written beside the old file and renamed over it, so a failed write
    // never leaves a truncated settings file behind. The new file takes the
    // old one's permissions, or the owner's alone before a byte is written.
    QSaveFile file(QString::fromUtf8(fileName));
    if (!file.open(QIODevice::WriteOnly))
        return ReasonOf(file);
    if (ownerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return ReasonOf(file);
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()) ||
        !file.commit())
        return ReasonOf(file);
    return {};
}

// Section and key names compare like the reader compares them: ASCII letters
// without regard to case, every other byte as it is.
char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// One line of the file: [begin, end) is its text, [end, next) its line break
// ("\r\n", "\r", "\n" or none on the last line).
struct TLine {
    std::size_t begin;
    std::size_t end;
    std::size_t next;
};

std::vector<TLine> SplitLines(const std::string& text, std::size_t start) {
    std::vector<TLine> lines;
    std::size_t begin = start;
    while (begin < text.size()) {
        std::size_t end = begin;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        std::size_t next = end;
        if (next < text.size())
            next +=
                (text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n') ? 2 : 1;
        lines.push_back({begin, end, next});
        begin = next;
    }
    return lines;
}

enum class TLineKind { Blank, Comment, Section, BrokenSection, Key, Other };

struct TLineInfo {
    TLineKind Kind = TLineKind::Other;
    std::string_view Name;      // section or key name, trimmed
    std::size_t ValueStart = 0; // key lines: offset in the line where the value begins
};

// Classifies a line the way the reader parses it: comments begin with ';' or
// '#', a section header is '[' name ']' (text after ']' ignored), a key line is
// a non-empty name before the first '='; anything else is skipped by the reader.
// A '[' line without ']' still ends the section before it: the reader files the
// keys that follow under a section of a name no lookup can match.
TLineInfo Classify(std::string_view line) {
    TLineInfo info;
    std::size_t i = 0;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    if (i == line.size()) {
        info.Kind = TLineKind::Blank;
        return info;
    }
    if (line[i] == ';' || line[i] == '#') {
        info.Kind = TLineKind::Comment;
        return info;
    }
    if (line[i] == '[') {
        const std::size_t close = line.find(']', i + 1);
        if (close == std::string_view::npos) {
            info.Kind = TLineKind::BrokenSection;
        } else {
            info.Kind = TLineKind::Section;
            info.Name = TrimBlanks(line.substr(i + 1, close - i - 1));
        }
        return info;
    }
    const std::size_t eq = line.find('=', i);
    if (eq == std::string_view::npos || eq == i)
        return info;
    info.Kind = TLineKind::Key;
    info.Name = TrimBlanks(line.substr(i, eq - i));
    info.ValueStart = eq + 1;
    while (info.ValueStart < line.size() && IsBlank(line[info.ValueStart]))
        ++info.ValueStart;
    return info;
}

bool HasLineBreakOrNul(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Sets Section/Key to Value in the text of an INI file, touching nothing but the
// one key line (or the inserted lines). The first key line that the reader would
// return is the one replaced; a new key goes after the last entry of the first
// block of its section; a new section is appended at the end. New lines use the
// file's own line break.
std::string SetValue(const std::string& text, std::string_view section, std::string_view key,
                     std::string_view value) {
    const std::size_t start = std::string_view(text).starts_with(Utf8Bom) ? Utf8Bom.size() : 0;
    const std::vector<TLine> lines = SplitLines(text, start);

    std::string_view newLine = DefaultNewLine;
    for (const TLine& line : lines) {
        if (line.next > line.end) {
            newLine = std::string_view(text).substr(line.end, line.next - line.end);
            break;
        }
    }

    // Lines before the first header belong to the unnamed section.
    bool inSection = section.empty();
    bool inFirstBlock = inSection;
    bool seenSection = inSection;
    std::optional<std::size_t> lastEntry; // index of the last header or key line of the first block
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const TLine& line = lines[n];
        const TLineInfo info =
            Classify(std::string_view(text).substr(line.begin, line.end - line.begin));
        if (info.Kind == TLineKind::Section || info.Kind == TLineKind::BrokenSection) {
            inFirstBlock = false;
            inSection = info.Kind == TLineKind::Section && SameName(info.Name, section);
            if (inSection && !seenSection) {
                seenSection = true;
                inFirstBlock = true;
            }
        } else if (info.Kind == TLineKind::Key && inSection && SameName(info.Name, key)) {
            const std::size_t valueStart = line.begin + info.ValueStart;
            return text.substr(0, valueStart) + std::string(value) + text.substr(line.end);
        }
        if (inFirstBlock && info.Kind != TLineKind::Blank && info.Kind != TLineKind::Comment)
            lastEntry = n;
    }

    const std::string keyLine = std::string(key) + "=" + std::string(value);
    if (seenSection) {
        if (!lastEntry)
            return text.substr(0, start) + keyLine + std::string(newLine) + text.substr(start);
        const TLine& after = lines[*lastEntry];
        if (after.next == after.end) // the last line of the file, without a line break
            return text + std::string(newLine) + keyLine;
        return text.substr(0, after.next) + keyLine + std::string(newLine) +
               text.substr(after.next);
    }

    std::string result = text;
    if (!lines.empty()) {
        const TLine& last = lines.back();
        if (last.next == last.end)
            result += newLine;
        if (last.end > last.begin) // keep sections apart by one empty line
            result += newLine;
    }
    result +=
        "[" + std::string(section) + "]" + std::string(newLine) + keyLine + std::string(newLine);
    return result;
}

} // namespace

struct TIniFile::Impl {
    std::string FileName;
    bool OwnerOnly = false;
    std::string ReadProblem;
    std::string EncodingProblem;
    std::string WriteProblem;
    CSimpleIniA Ini;

    void Parse(const std::string& text) {
        Ini.Reset();
        Ini.SetUnicode(true);
        // Values exactly as written: no "<<<" multi-line blocks, no quote
        // stripping. A repeated key gives its first value, the one a rewrite replaces.
        Ini.SetMultiLine(false);
        Ini.SetQuotes(false);
        Ini.SetMultiKey(true);
        Ini.LoadData(text.data(), text.size());
    }
};

TIniFile::TIniFile(std::string fileName) : d(new Impl) {
    d->FileName = std::move(fileName);
    const std::string text = ReadAll(d->FileName, &d->ReadProblem).value_or(std::string());
    d->EncodingProblem = EncodingProblemOf(text);
    d->Parse(text);
}

TIniFile::~TIniFile() {
    delete d;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    const char* value = d->Ini.GetValue(section.c_str(), key.c_str(), nullptr);
    return value ? std::string(value) : defaultValue;
}

std::string TIniFile::ReadProblem() const {
    return d->ReadProblem;
}

std::string TIniFile::EncodingProblem() const {
    return d->EncodingProblem;
}

bool TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
    // A line break would split the entry into lines of its own, and a name that
    // the reader would parse differently (blanks around it, ']' in a section,
    // '=' or a comment mark in a key) could never be found again.
    d->WriteProblem = "the entry cannot be written as one line of an INI file";
    if (HasLineBreakOrNul(section) || HasLineBreakOrNul(key) || HasLineBreakOrNul(value))
        return false;
    const std::string headerLine = "[" + section + "]";
    const std::string keyLine = key + "=";
    const TLineInfo header = Classify(headerLine);
    const TLineInfo entry = Classify(keyLine);
    if (header.Kind != TLineKind::Section || header.Name != section ||
        entry.Kind != TLineKind::Key || entry.Name != key)
        return false;
    // The file as it is now, so that changes made since this object read it are kept.
    const std::optional<std::string> current = ReadAll(d->FileName, &d->WriteProblem);
    if (!current)
        return false;
    const std::string text = SetValue(*current, section, key, value);
    d->WriteProblem = WriteAll(d->FileName, text, d->OwnerOnly);
    if (!d->WriteProblem.empty())
        return false;
    d->Parse(text);
    return true;
}

std::string TIniFile::WriteProblem() const {
    return d->WriteProblem;
}

void TIniFile::KeepToOwner() {
    d->OwnerOnly = true;
}

} // namespace kovrin
