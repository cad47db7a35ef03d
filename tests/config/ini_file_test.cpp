#include "config/ini_file.h"
#include "support/program_dir.h"

#include <gtest/gtest.h>

using kovrin::TIniFile;

namespace {

#ifdef _WIN32
const std::string NL = "\r\n";
#else
const std::string NL = "\n";
#endif

TEST(IniFile, ReadsValuesExactlyAsWritten) {
    TempProgramDir dir;
    dir.Write("a.ini", "[Genel]\r\n"
                       "Yol=C:\\YANLIŞ\\\r\n"
                       "[config]\r\n"
                       "YOL=D:\\VERI\\\r\n"
                       ";Kullanici=admin\r\n"
                       "Liste = C:\\ZEPA;D:\\YEDEK,E:\\ \t\r\n"
                       "Baslik=\"Merkez\"\r\n"
                       "Not=<<<SON\r\n"
                       "Ad=Şube-Sunucu\r\n"
                       "Bos=\r\n"
                       "Ters=\\n\\t\\\\\r\n");
    const TIniFile ini(dir.Path() + "a.ini");
    EXPECT_EQ(ini.ReadString("CONFIG", "yol", "?"), "D:\\VERI\\");
    EXPECT_EQ(ini.ReadString("genel", "Yol", "?"), "C:\\YANLIŞ\\");
    EXPECT_EQ(ini.ReadString("config", "Kullanici", "yok"), "yok");
    EXPECT_EQ(ini.ReadString("config", "Liste", "?"), "C:\\ZEPA;D:\\YEDEK,E:\\");
    EXPECT_EQ(ini.ReadString("config", "Baslik", "?"), "\"Merkez\"");
    EXPECT_EQ(ini.ReadString("config", "Not", "?"), "<<<SON");
    EXPECT_EQ(ini.ReadString("config", "Ad", "?"), "Şube-Sunucu");
    EXPECT_EQ(ini.ReadString("config", "Bos", "?"), "");
    EXPECT_EQ(ini.ReadString("config", "Ters", "?"), "\\n\\t\\\\");
    EXPECT_EQ(ini.ReadString("config", "Yok", "varsayılan"), "varsayılan");
    EXPECT_EQ(ini.ReadString("Yok", "Yol", "varsayılan"), "varsayılan");
}

TEST(IniFile, MissingFileReadsAsEmptyAndIsCreatedByAWrite) {
    TempProgramDir dir;
    TIniFile ini(dir.Path() + "config.ini");
    EXPECT_EQ(ini.ReadString("config", "prgyol", "yok"), "yok");
    EXPECT_FALSE(dir.Exists("config.ini"));

    ASSERT_TRUE(ini.WriteString("config", "prgyol", "D:\\ZEPA\\"));
    EXPECT_EQ(dir.Read("config.ini"), "[config]" + NL + "prgyol=D:\\ZEPA\\" + NL);
    EXPECT_EQ(ini.ReadString("config", "prgyol", "yok"), "D:\\ZEPA\\");
}

TEST(IniFile, ReadsTheFileAsItWasAtConstructionButWritesOverTheCurrentFile) {
    TempProgramDir dir;
    dir.Write("config.ini", "[config]\nbayrac=$\n");
    TIniFile ini(dir.Path() + "config.ini");
    dir.Write("config.ini", "[config]\nbayrac=%\n[server]\nuser=sayim\n");
    EXPECT_EQ(ini.ReadString("config", "bayrac", "?"), "$");
    EXPECT_EQ(ini.ReadString("server", "user", "?"), "?");

    ASSERT_TRUE(ini.WriteString("config", "prgyol", "P"));
    EXPECT_EQ(dir.Read("config.ini"), "[config]\nbayrac=%\nprgyol=P\n[server]\nuser=sayim\n");
    EXPECT_EQ(ini.ReadString("server", "user", "?"), "sayim");
}

// The client's own file after a confirmed settings dialog: only the two key
// lines change, every other byte stays where it was.
TEST(IniFile, WritingKeysKeepsEveryOtherByteOfTheFile) {
    TempProgramDir dir;
    dir.Write("config.ini", "; kovrin ayarları\r\n"
                            "[Config]\r\n"
                            "PRGYOL = C:\\ESKI\\   \r\n"
                            "; ayraç aşağıya eklenir\r\n"
                            "\r\n"
                            "[server]\r\n"
                            "user=sayim\r\n"
                            "password=gizli;1,2\r\n"
                            "\r\n"
                            "[Diğer]\r\n"
                            "  anahtar  =  değer ; yorum değil\r\n"
                            "x=1");
    TIniFile ini(dir.Path() + "config.ini");
    ASSERT_TRUE(ini.WriteString("config", "prgyol", "D:\\ZEPA\\"));
    ASSERT_TRUE(ini.WriteString("config", "bayrac", "#"));

    EXPECT_EQ(dir.Read("config.ini"), "; kovrin ayarları\r\n"
                                      "[Config]\r\n"
                                      "PRGYOL = D:\\ZEPA\\\r\n"
                                      "bayrac=#\r\n"
                                      "; ayraç aşağıya eklenir\r\n"
                                      "\r\n"
                                      "[server]\r\n"
                                      "user=sayim\r\n"
                                      "password=gizli;1,2\r\n"
                                      "\r\n"
                                      "[Diğer]\r\n"
                                      "  anahtar  =  değer ; yorum değil\r\n"
                                      "x=1");
    const TIniFile again(dir.Path() + "config.ini");
    EXPECT_EQ(again.ReadString("config", "prgyol", "?"), "D:\\ZEPA\\");
    EXPECT_EQ(again.ReadString("config", "bayrac", "?"), "#");
    EXPECT_EQ(again.ReadString("server", "password", "?"), "gizli;1,2");
}

struct TWriteCase {
    const char* Name;
    std::string Before;
    std::string Section;
    std::string Key;
    std::string Value;
    std::string After;
};

// Where a write lands, and that the reader then finds the written value.
TEST(IniFile, WriteReplacesTheLineTheReaderFindsOrAddsOne) {
    const TWriteCase cases[] = {
        {"LF file stays LF", "[config]\nbayrac=$\n", "config", "bayrac", "@",
         "[config]\nbayrac=@\n"},
        {"lone CR line breaks", "[config]\rbayrac=$\r", "config", "bayrac", "@",
         "[config]\rbayrac=@\r"},
        {"names match without regard to case", "[CONFIG]\r\nBayRac = $\r\n", "config", "bayrac",
         "@", "[CONFIG]\r\nBayRac = @\r\n"},
        {"new key after the last entry, before comments and blank lines",
         "[config]\r\nprgyol=a\r\n; not\r\n\r\n[x]\r\n", "config", "bayrac", "@",
         "[config]\r\nprgyol=a\r\nbayrac=@\r\n; not\r\n\r\n[x]\r\n"},
        {"empty section gets the key under its header", "[config]\r\n[x]\r\ny=1\r\n", "config",
         "bayrac", "@", "[config]\r\nbayrac=@\r\n[x]\r\ny=1\r\n"},
        {"new key in the last section without a final line break", "[config]\r\nprgyol=a", "config",
         "bayrac", "@", "[config]\r\nprgyol=a\r\nbayrac=@"},
        {"new section after a blank line", "[x]\r\ny=1", "config", "bayrac", "@",
         "[x]\r\ny=1\r\n\r\n[config]\r\nbayrac=@\r\n"},
        {"new section after a file ending in a blank line", "[x]\ny=1\n\n", "config", "bayrac", "@",
         "[x]\ny=1\n\n[config]\nbayrac=@\n"},
        {"a commented-out key is not the key", "[config]\n;bayrac=$\n", "config", "bayrac", "@",
         "[config]\nbayrac=@\n;bayrac=$\n"},
        {"the first of repeated keys", "[config]\nbayrac=1\nbayrac=2\n", "config", "bayrac", "@",
         "[config]\nbayrac=@\nbayrac=2\n"},
        {"the key in a later block of the section", "[config]\na=1\n[x]\n[Config]\nbayrac=$\n",
         "config", "bayrac", "@", "[config]\na=1\n[x]\n[Config]\nbayrac=@\n"},
        {"a broken header line ends the section", "[config]\n[bozuk\nbayrac=$\n", "config",
         "bayrac", "@", "[config]\nbayrac=@\n[bozuk\nbayrac=$\n"},
        {"header with blanks and text after it", "  [ config ] ; ayarlar\n", "config", "bayrac",
         "@", "  [ config ] ; ayarlar\nbayrac=@\n"},
        {"byte order mark kept", "\xEF\xBB\xBF[config]\r\nbayrac=$\r\n", "config", "bayrac", "@",
         "\xEF\xBB\xBF[config]\r\nbayrac=@\r\n"},
        {"empty value replaced", "[config]\nbayrac=\n", "config", "bayrac", "@",
         "[config]\nbayrac=@\n"},
        {"value written verbatim", "", "config", "prgyol", "C:\\A;B,\"C\"\\",
         "[config]" + NL + "prgyol=C:\\A;B,\"C\"\\" + NL},
        {"keys before the first header", "a=1\n[x]\n", "", "b", "2", "a=1\nb=2\n[x]\n"},
    };
    TempProgramDir dir;
    for (const TWriteCase& c : cases) {
        SCOPED_TRACE(c.Name);
        dir.Write("w.ini", c.Before);
        TIniFile ini(dir.Path() + "w.ini");
        ASSERT_TRUE(ini.WriteString(c.Section, c.Key, c.Value));
        EXPECT_EQ(dir.Read("w.ini"), c.After);
        EXPECT_EQ(TIniFile(dir.Path() + "w.ini").ReadString(c.Section, c.Key, "?"), c.Value);
    }
}

// A value with a line break would plant lines of its own (another section, a
// password); a name the reader would parse differently could never be read back.
TEST(IniFile, WriteRefusesWhatCannotBeReadBackAndLeavesTheFileAlone) {
    const struct {
        std::string Section, Key, Value;
    } cases[] = {
        {"config", "bayrac", "@\r\n[server]\r\npassword=x"},
        {"config", "bayrac", "@\nx=1"},
        {"config", "bayrac", "@\r"},
        {"config", "bayrac", std::string("@\0x", 3)},
        {"config", "a=b", "v"},
        {"config", "", "v"},
        {"config", ";bayrac", "v"},
        {"config", "#bayrac", "v"},
        {"config", " bayrac", "v"},
        {"config", "[k]", "v"},
        {"con]fig", "k", "v"},
        {" config", "k", "v"},
    };
    TempProgramDir dir;
    const std::string before = "[config]\r\nbayrac=$\r\n";
    dir.Write("config.ini", before);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Section + "/" + c.Key + "=" + c.Value);
        TIniFile ini(dir.Path() + "config.ini");
        EXPECT_FALSE(ini.WriteString(c.Section, c.Key, c.Value));
        EXPECT_EQ(dir.Read("config.ini"), before);
    }
    EXPECT_FALSE(TIniFile(dir.Path() + "yok/config.ini").WriteString("config", "bayrac", "@"));
    EXPECT_FALSE(dir.Exists("yok"));
}

} // namespace
