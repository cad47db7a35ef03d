// The displays of the main window as texts: title split, product-name lines,
// the quantity and its steps.

#include "scan/screen_state.h"

#include <gtest/gtest.h>

using namespace kovrin;

TEST(ScreenState, TitleSplitsOverThreeLines) {
    struct Case {
        std::string text, line1, line2, line3;
    };
    const Case cases[] = {
        {"Robot Entegrasyonu v.1.0", "Robot ", "Entegrasyonu", "v.1.0"},
        {"Entegrasyon", "", "", "Entegrasyon"},
        {"Robot Entegrasyonu", "Robot ", "", "Robot Entegrasyonu"},
    };
    for (const Case& c : cases) {
        TScreenState s;
        s.ShowInfo(c.text, 0);
        EXPECT_EQ(s.LblCon, c.line1) << c.text;
        EXPECT_EQ(s.LblCon1, c.line2) << c.text;
        EXPECT_EQ(s.LblCon2, c.line3) << c.text;
    }
    EXPECT_EQ(NextPos(" ", "Robot Entegrasyonu v.1.0", 7), 20);
    EXPECT_EQ(NextPos(" ", "abc def", 1), 0);
}

TEST(ScreenState, ProductNameIsCutAtFixedBytePositions) {
    struct Case {
        std::string name, line1, line2, line3;
    };
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyzABC";
    const Case cases[] = {
        {letters, letters.substr(0, 20), letters.substr(20, 20), letters.substr(40, 10)},
        {"PARASETAMOL 500 MG", "PARASETAMOL 500 MG", "", ""},
        // A blank at position 21 starts line 2 with the next letter.
        {"AAAAAAAAAAAAAAAAAAAA BBBB", "AAAAAAAAAAAAAAAAAAAA", "BBBB", ""},
        // "İ" takes two bytes: a cut that would split it moves before it.
        {"AMOKSİSİLİN 1000 MG 16 FİLM TABLET", "AMOKSİSİLİN 1000", "MG 16 FİLM TABLET", ""},
        {"ABCDEFGHIJKLMNOPQRSİTUV", "ABCDEFGHIJKLMNOPQRS", "İTUV", ""},
    };
    for (const Case& c : cases) {
        TScreenState s;
        s.LSTOKADITag = 7;
        s.ShowInfo(c.name, 3);
        EXPECT_EQ(s.LSTOKADI, c.line1) << c.name;
        EXPECT_EQ(s.LSTOKADI1, c.line2) << c.name;
        EXPECT_EQ(s.LSTOKADI2, c.line3) << c.name;
        EXPECT_EQ(s.LSTOKADITag, 0);
    }
}

TEST(ScreenState, BarcodeModeClearsTheProductAndShowsQuantityOne) {
    TScreenState s;
    s.ShowInfo("PARASETAMOL", 3);
    s.LSTOKADITag = 1;
    s.SetMiktar(7);
    s.ShowInfo("8699514012375", 2);
    EXPECT_EQ(s.LBARKOD, "8699514012375");
    EXPECT_EQ(s.LSTOKADI, "");
    EXPECT_EQ(s.LSTOKADITag, 0);
    EXPECT_EQ(s.EdMIKTAR, "1");

    s.ShowInfo("ignored", 4);
    EXPECT_EQ(s.LBARKOD, "8699514012375");
}

TEST(ScreenState, QuantityStaysWithinOneTo9999) {
    TScreenState s;
    EXPECT_EQ(s.GetMiktar(), 1) << "an empty caption reads as 1";
    for (const auto& [value, shown] : {std::pair{0, "1"}, {-5, "1"}, {42, "42"}, {10000, "9999"}}) {
        s.SetMiktar(value);
        EXPECT_EQ(s.EdMIKTAR, shown);
    }
    s.EdMIKTAR = "12x";
    EXPECT_EQ(s.GetMiktar(), 1);
}

TEST(ScreenState, PlusAndMinusWithSteps) {
    struct Case {
        int current;
        bool up;
        int step;
        int expected; // before SetMiktar brings it into range
    };
    const Case cases[] = {
        {1, false, 1, 1},        {9999, true, 1, 9999}, {3, false, 5, -2},
        {9995, true, 10, 10005}, {2, false, 5, -3},     {1, true, 1, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SpinMiktar(c.current, c.up, c.step), c.expected)
            << c.current << (c.up ? " + " : " - ") << c.step;
    }
    EXPECT_EQ(StepFor(false, false), 1);
    EXPECT_EQ(StepFor(true, false), 5);
    EXPECT_EQ(StepFor(false, true), 10);
}
