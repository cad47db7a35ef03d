#include "cli/parse_tool.h"

#include "common/text.h"
#include "scan/karekod.h"
#include "scan/symbology.h"

#include <cstdio>
#include <iostream>
#include <string_view>

namespace kovrin {

const char* const ParseToolUsage =
    "kovrin-robot --parse [CODE...]\n"
    "  prints the record that the Karekod parser makes of each CODE as one JSON\n"
    "  object per line:\n"
    "    {\"Barkod\":\"...\",\"SeriNo\":\"...\",\"PartiNo\":\"...\",\"Miad\":\"YYYY-MM-DD\"|null,\n"
    "     \"Gecerli\":true|false,\"Karekod\":true|false}\n"
    "  Without CODE the codes are read from standard input, one per line; a CR\n"
    "  before the line end is dropped, every other byte (GS 0x1D included) is kept.\n"
    "  Each code is first trimmed of bytes 0x00-0x20 at both ends, as a scanned code\n"
    "  is, then parsed without any message box. A symbology identifier before the\n"
    "  code (\"]\" + letter + digit, such as ]E0 or ]d2) is taken off and shown as\n"
    "  \"Aim\":\"]d2\" at the end of the object; ]C1, ]d2, ]Q3 and ]e0 mark a GS1\n"
    "  element string, parsed as a Karekod; ]A, ]C, ]E, ]F, ]G and ]I a linear code,\n"
    "  never parsed as one. Control bytes are written as\n"
    "  \\u00XX; a byte that is not part of well-formed UTF-8 is written as \\uFFFD.\n";

namespace {

// Length of the well-formed UTF-8 sequence at the start of S, 0 if there is none.
std::size_t Utf8SequenceLength(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const auto cont = [&](std::size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return i < s.size() && b(i) >= lo && b(i) <= hi;
    };
    const unsigned char c = b(0);
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        // No overlong forms, no surrogates.
        const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = c == 0xED ? 0x9F : 0xBF;
        return cont(1, lo, hi) && cont(2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        // No overlong forms, nothing beyond U+10FFFF.
        const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
        return cont(1, lo, hi) && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
}

void AppendJsonString(std::string& out, std::string_view s) {
    out += '"';
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = Utf8SequenceLength(s.substr(i));
        if (n == 0) {
            out += "\\uFFFD";
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", c);
            out += buf;
        } else {
            out.append(s.substr(i, n));
        }
        i += n;
    }
    out += '"';
}

} // namespace

std::string ParsedCodeJson(const std::string& code) {
    const TScannedCode scanned = ReadSymbology(Trim(code), {});
    TBarkodRec rec;
    ParseScannedCode(rec, scanned, false);

    std::string out = "{\"Barkod\":";
    AppendJsonString(out, rec.Barkod);
    out += ",\"SeriNo\":";
    AppendJsonString(out, rec.SeriNo);
    out += ",\"PartiNo\":";
    AppendJsonString(out, rec.PartiNo);
    out += ",\"Miad\":";
    const std::string miad = rec.Miad > 0 ? FormatDate(rec.Miad) : std::string();
    if (miad.empty())
        out += "null";
    else
        AppendJsonString(out, miad);
    out += ",\"Gecerli\":";
    out += rec.Gecerli ? "true" : "false";
    out += ",\"Karekod\":";
    out += rec.Karekod ? "true" : "false";
    if (!scanned.Identifier.empty()) {
        out += ",\"Aim\":";
        AppendJsonString(out, scanned.Identifier);
    }
    out += '}';
    return out;
}

int RunParseTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out) {
    if (!args.empty()) {
        for (const std::string& code : args)
            out << ParsedCodeJson(code) << '\n';
    } else {
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // Each line goes out at once, so that a pipe can feed codes one by one.
            out << ParsedCodeJson(line) << '\n' << std::flush;
        }
    }
    out.flush();
    return out ? 0 : 1;
}

int RunParseTool(const std::vector<std::string>& args) {
    return RunParseTool(args, std::cin, std::cout);
}

} // namespace kovrin
