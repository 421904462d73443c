// The built-in key collation for 8-bit and UTF-16 strings, and the session's
// language driver choice with its safe lookup.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/CodePage.h"
#include "support/TempDir.h"
#include "tsr/index/TTsrKeyCollation.h"
#include "tsr/index/TTsrLanguageDriverSession.h"

using namespace traxel;

namespace {

int Sign(int r) { return r < 0 ? -1 : (r > 0 ? 1 : 0); }

int Narrow(const std::string& a, const std::string& b) {
    std::string x = Utf8ToCp1252(a), y = Utf8ToCp1252(b);
    return Sign(CompareKeyStrings(reinterpret_cast<const uint8_t*>(x.data()), x.size(),
                                  reinterpret_cast<const uint8_t*>(y.data()), y.size()));
}

int Wide(const std::string& a, const std::string& b) {
    auto units = [](const std::string& s) {
        std::u16string u = Utf8ToUtf16(s);
        std::vector<uint8_t> out;
        for (char16_t c : u) {
            out.push_back(uint8_t(c & 0xFF));
            out.push_back(uint8_t(c >> 8));
        }
        return out;
    };
    auto x = units(a), y = units(b);
    return Sign(CompareKeyStringsW(x.data(), x.size() / 2, y.data(), y.size() / 2));
}

struct Case {
    const char* a;
    const char* b;
    int expected;
};

const Case kCases[] = {
    {"a", "b", -1},
    {"abc", "ab", 1},          // the longer string is greater
    {"Meier", "meier", 0},     // ASCII case does not count
    {"ab", "aB", 0},
    {"^a", " a", 0},           // "^" counts as a blank
    {"^b", " a", 1},
    {"Ärni", "Aebi", 1},       // "Ä" is "A", then "r" > "e"
    {"Müller", "Muller", 1},   // equal after mapping: the mapped character makes it greater
    {"Mueller", "Müller", -1}, // "e" < "l"
    {"ä", "Ä", 0},             // both mapped at the same position: they cancel
    {"é", "e", 1},
    {"Æ", "A", 1},
    {"ñ", "o", -1},
    {"Straße", "Strasse", 1},  // "ß" counts as "ss"
    {"Straße", "Strasze", -1},
    {"Straße", "STRASSE", 1},
    {"ß", "st", -1},
    {"Ø", "O", 1},
    {"×", "x", 1},             // not a letter: stays (0xD7 > "X")
};

TEST(TTsrKeyCollation, EightBitStrings) {
    for (const auto& c : kCases) EXPECT_EQ(Narrow(c.a, c.b), c.expected) << c.a << " / " << c.b;
    // Letters that exist only in Windows-1252's upper half.
    EXPECT_EQ(Narrow("Œuvre", "Ouvre"), 1);
    EXPECT_EQ(Narrow("Šala", "Sala"), 1);
    EXPECT_EQ(Narrow("Ÿ", "Z"), -1);
}

TEST(TTsrKeyCollation, WideStringsFollowTheSameRules) {
    for (const auto& c : kCases) EXPECT_EQ(Wide(c.a, c.b), c.expected) << c.a << " / " << c.b;
    // Outside 128-255 nothing is mapped.
    EXPECT_EQ(Wide("Ω", "O"), 1);
}

TEST(TTsrKeyCollation, OrderIsAntisymmetric) {
    for (const auto& c : kCases) {
        EXPECT_EQ(Narrow(c.b, c.a), -c.expected) << c.a << " / " << c.b;
        EXPECT_EQ(Wide(c.b, c.a), -c.expected) << c.a << " / " << c.b;
    }
}

TEST(TTsrKeyCollationLanguageDriver, OnlyPlainNamesInTheProgramsDriverFolder) {
    const struct {
        const char* name;
        bool plain;
    } names[] = {{"ANS", true}, {"de_CH1", true}, {"", false}, {"../ANS", false}, {"a/b", false},
                 {"ANS.so", false}, {"x y", false}, {"ä", false}};
    for (const auto& n : names) EXPECT_EQ(IsPlainDriverName(n.name), n.plain) << n.name;

    TempDir drivers, database;
    std::ofstream(drivers.File("TsrLDr60.ANS")) << "module";
    std::ofstream(database.File("TsrLDr60.GER")) << "module";
    TTsrLanguageDriverSession s(drivers.Path());
    EXPECT_EQ(s.ModulePath("ANS"), drivers.File("TsrLDr60.ANS"));
    EXPECT_EQ(s.ModulePath("ans"), drivers.File("TsrLDr60.ANS"));
    EXPECT_EQ(s.ModulePath("GER"), "");  // a database folder is never searched
    EXPECT_EQ(s.ModulePath("../" + database.Path() + "/TsrLDr60.GER"), "");
    EXPECT_NE(DefaultLanguageDriverFolder().find("/drivers"), std::string::npos);
}

TEST(TTsrKeyCollationLanguageDriver, SessionChoiceAndRefusals) {
    TempDir drivers;
    std::ofstream(drivers.File("TsrLDr60.ANS")) << "module";
    {
        // Without a loader every named driver fails like a missing module.
        TTsrLanguageDriverSession s(drivers.Path());
        EXPECT_EQ(s.Select("ANS", false), -138);
        EXPECT_EQ(s.Select("../ANS", false), -138);
        EXPECT_FALSE(s.Fixed());
        // Repair mode ignores it and keeps the built-in comparison.
        EXPECT_EQ(s.Select("ANS", true), 0);
        EXPECT_EQ(s.LastReason(), 138);
        EXPECT_EQ(s.Collation(), nullptr);
    }
    {
        TTsrLanguageDriverSession s(drivers.Path());
        std::vector<std::string> loaded;
        s.SetLoader([&](const std::string& path) {
            loaded.push_back(path);
            return std::make_unique<TTsrKeyCollation>();
        });
        EXPECT_EQ(s.Select("NOPE", false), -138);  // no module file: the loader is not asked
        EXPECT_TRUE(loaded.empty());
        EXPECT_EQ(s.Select("ANS", false), 0);
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_NE(s.Collation(), nullptr);
        EXPECT_EQ(s.Select("ans", false), 0);
        EXPECT_EQ(s.Select("", false), -147);  // the first table fixed the driver
        EXPECT_EQ(s.Select("GER", true), 0);
        EXPECT_EQ(s.DriverName(), "ANS");
    }
    {
        TTsrLanguageDriverSession s(drivers.Path());
        EXPECT_EQ(s.Select("", false), 0);
        EXPECT_EQ(s.Select("ANS", false), -147);
    }
}

}  // namespace
