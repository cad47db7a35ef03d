#include "cli/parse_tool.h"
#include "common/infobox.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

using namespace kovrin;

namespace {

const std::string GS = "\x1d";

const std::string Gtin = "0100123456789012";

const std::string SerialFirstCode = Gtin + "21SN0001" + GS + "17270400" + "10LOT7";
const std::string SerialFirstJson =
    R"({"Barkod":"0123456789012","SeriNo":"SN0001","PartiNo":"LOT7","Miad":"2027-04-30",)"
    R"("Gecerli":true,"Karekod":true})";

const std::string LotFirstCode = Gtin + "10L123" + GS + "17261231" + "21XYZ9" + GS + "Q";
const std::string LotFirstJson =
    R"({"Barkod":"0123456789012","SeriNo":"XYZ9\u001DQ","PartiNo":"L123","Miad":"2026-12-31",)"
    R"("Gecerli":true,"Karekod":true})";

const std::string LinearJson = R"({"Barkod":"1234567890128","SeriNo":"","PartiNo":"","Miad":null,)"
                               R"("Gecerli":true,"Karekod":false})";

std::string ShortJson(const std::string& barkod) {
    return R"({"Barkod":")" + barkod +
           R"(","SeriNo":"","PartiNo":"","Miad":null,"Gecerli":true,"Karekod":false})";
}

TEST(ParseTool, OneJsonObjectPerRecordState) {
    const struct {
        std::string code, json;
    } cases[] = {
        {SerialFirstCode, SerialFirstJson},
        {LotFirstCode, LotFirstJson},
        {"1234567890128", LinearJson},
        {"", ShortJson("")},
        {"12345678901234567", R"({"Barkod":"","SeriNo":"","PartiNo":"","Miad":null,)"
                              R"("Gecerli":false,"Karekod":false})"},
        {Gtin + "21SN" + GS + "17271301" + "10L",
         R"({"Barkod":"0123456789012","SeriNo":"","PartiNo":"","Miad":null,)"
         R"("Gecerli":false,"Karekod":false})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParsedCodeJson(c.code), c.json) << c.code;
}

// The identifier found is shown at the end; none, and the object is as it always was.
TEST(ParseTool, ShowsTheSymbologyIdentifierItFound) {
    const struct {
        std::string code, json;
    } cases[] = {
        {"]d2" + SerialFirstCode,
         SerialFirstJson.substr(0, SerialFirstJson.size() - 1) + R"(,"Aim":"]d2"})"},
        {" ]E01234567890128", LinearJson.substr(0, LinearJson.size() - 1) + R"(,"Aim":"]E0"})"},
        {"]A012345678901234567",
         R"({"Barkod":"1234567890123","SeriNo":"","PartiNo":"","Miad":null,)"
         R"("Gecerli":true,"Karekod":false,"Aim":"]A0"})"},
        {"]x", R"({"Barkod":"]X","SeriNo":"","PartiNo":"","Miad":null,)"
               R"("Gecerli":true,"Karekod":false})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParsedCodeJson(c.code), c.json) << c.code;
}

TEST(ParseTool, CodeIsTrimmedLikeAScan) {
    EXPECT_EQ(ParsedCodeJson(GS + SerialFirstCode + "\r\n"), SerialFirstJson);
    EXPECT_EQ(ParsedCodeJson(" \t1234567890128 "), LinearJson);
}

TEST(ParseTool, JsonStringsAreEscapedAndValidUtf8) {
    const struct {
        std::string code, barkod;
    } cases[] = {
        {R"(a"b\c)", R"(A\"B\\C)"},
        {"1\x01Z\x1fX", R"(1\u0001Z\u001FX)"},
        {std::string("12\0Z4", 5), R"(12\u0000Z4)"},
        {"\x7fZ", "\x7fZ"},
        {"\xC5\x9FZ", "\xC5\x9FZ"},                          // valid UTF-8 as scanned
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},            // four-byte letter
        {"123456789012\xC5\x9F", R"(123456789012\uFFFD)"},   // letter cut at 13 bytes
        {"\xFFZ", R"(\uFFFDZ)"},                             // never a UTF-8 byte
        {"\xC0\x80Z", R"(\uFFFD\uFFFDZ)"},                   // overlong
        {"\xED\xA0\x80", R"(\uFFFD\uFFFD\uFFFD)"},           // surrogate
        {"\xF4\x90\x80\x80", R"(\uFFFD\uFFFD\uFFFD\uFFFD)"}, // beyond U+10FFFF
        {"\xE2\x82Z", R"(\uFFFD\uFFFDZ)"},                   // sequence cut short
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParsedCodeJson(c.code), ShortJson(c.barkod)) << c.code;
}

TEST(ParseTool, ArgumentsAreCodes) {
    std::istringstream in("ignored\n");
    std::ostringstream out;
    EXPECT_EQ(RunParseTool({SerialFirstCode, " 1234567890128\r\n"}, in, out), 0);
    EXPECT_EQ(out.str(), SerialFirstJson + "\n" + LinearJson + "\n");
}

TEST(ParseTool, StandardInputOneCodePerLine) {
    std::istringstream in(SerialFirstCode + "\r\n" + LotFirstCode + "\n\n" + GS + SerialFirstCode +
                          "\n" + "12345");
    std::ostringstream out;
    EXPECT_EQ(RunParseTool({}, in, out), 0);
    EXPECT_EQ(out.str(), SerialFirstJson + "\n" + LotFirstJson + "\n" + ShortJson("") + "\n" +
                             SerialFirstJson + "\n" + ShortJson("12345") + "\n");
}

TEST(ParseTool, EmptyInputPrintsNothing) {
    std::istringstream in("");
    std::ostringstream out;
    EXPECT_EQ(RunParseTool({}, in, out), 0);
    EXPECT_EQ(out.str(), "");
}

TEST(ParseTool, NeverShowsAMessage) {
    std::vector<std::string> boxes;
    const InfoBoxHandler previous =
        SetInfoBoxHandler([&](const std::string& t) { boxes.push_back(t); });
    std::istringstream in("12345678901234567\n0100123456789012"
                          "2\n");
    std::ostringstream out;
    const int rc = RunParseTool({}, in, out);
    SetInfoBoxHandler(previous);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(boxes.empty());
}

TEST(ParseTool, UnwritableOutputFails) {
    std::istringstream in;
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    EXPECT_EQ(RunParseTool({"1234567890128"}, in, out), 1);
}

// The real program with "--parse". These pass once the main program hands
// "--parse" to RunParseTool before it creates any application object; they run
// without a display to show that no window is needed.
struct ExeResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

ExeResult RunExe(const QStringList& args, const std::string& input = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    p.setProcessEnvironment(env);
    p.start(QString::fromUtf8(KOVRIN_ROBOT_EXE), args);
    if (!p.waitForStarted(10000))
        return {};
    p.write(input.data(), static_cast<qint64>(input.size()));
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    ExeResult r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

TEST(ParseToolExe, CodeArgumentOfBothLayouts) {
    for (const auto& [code, json] :
         {std::pair{SerialFirstCode, SerialFirstJson}, std::pair{LotFirstCode, LotFirstJson}}) {
        const ExeResult r = RunExe({"--parse", QString::fromUtf8(code)});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, json + "\n");
        EXPECT_EQ(r.err, "");
    }
}

TEST(ParseToolExe, StandardInputOfBothLayouts) {
    const ExeResult r = RunExe({"--parse"}, SerialFirstCode + "\r\n" + LotFirstCode + "\n" +
                                                "1234567890128\n" + GS + SerialFirstCode);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, SerialFirstJson + "\n" + LotFirstJson + "\n" + LinearJson + "\n" +
                         SerialFirstJson + "\n");
    EXPECT_EQ(r.err, "");
}

} // namespace
