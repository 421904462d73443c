#include <gtest/gtest.h>

#include <sstream>

#include "app/core/Schemas.h"

using namespace traxel;

namespace {

std::vector<std::string> Lines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Checks the layout every script shares: DROP + CREATE per block, blank
// line between blocks, column lines ending in ",", the last column line
// before keys and every key line but the last ending in ", ", and the
// closing INSERT into Version.
void CheckLayout(const std::string& script, int tables) {
    auto lines = Lines(script);
    int blocks = 0;
    size_t i = 0;
    while (i < lines.size() && lines[i].rfind("DROP TABLE ", 0) == 0) {
        ++blocks;
        std::string table = lines[i].substr(11, lines[i].size() - 12);
        EXPECT_EQ(lines[i].back(), ';');
        ASSERT_LT(i + 1, lines.size());
        EXPECT_EQ(lines[i + 1], "CREATE TABLE " + table + " (");
        size_t j = i + 2;
        std::vector<std::string> body;
        while (j < lines.size() && lines[j] != ");") body.push_back(lines[j++]);
        ASSERT_LT(j, lines.size());
        size_t firstKey = body.size();
        for (size_t k = 0; k < body.size(); ++k) {
            EXPECT_EQ(body[k].rfind("  ", 0), 0u) << body[k];
            const std::string& t = body[k];
            if (t.find("  PRIMARY KEY ") == 0 || t.find("  INDEX ") == 0 || t.find("  UNIQUE INDEX ") == 0)
                firstKey = std::min(firstKey, k);
        }
        for (size_t k = 0; k < body.size(); ++k) {
            bool last = k + 1 == body.size();
            std::string end = last ? "" : (k + 1 >= firstKey ? ", " : ",");
            if (last) {
                EXPECT_NE(body[k].back(), ',') << body[k];
                EXPECT_NE(body[k].back(), ' ') << body[k];
            } else {
                EXPECT_EQ(body[k].substr(body[k].size() - end.size()), end) << body[k];
            }
        }
        i = j + 1;
        ASSERT_LT(i, lines.size());
        EXPECT_EQ(lines[i], "");
        ++i;
    }
    EXPECT_EQ(blocks, tables);
    ASSERT_EQ(i + 1, lines.size());
    EXPECT_EQ(lines[i].rfind("INSERT INTO Version ", 0), 0u);
}

}  // namespace

TEST(Schemas, LayoutOfAllThreeScripts) {
    CheckLayout(CreaVenScript(), 12);
    CheckLayout(CreaKVTScript(), 10);
    CheckLayout(CreaSAScript(), 15);
}

TEST(Schemas, QuotingRulesPerProduct) {
    const std::string& ven = CreaVenScript();
    EXPECT_NE(ven.find("\n  ArtikelNr VARCHAR(16),\n"), std::string::npos);  // Artikel bare
    EXPECT_NE(ven.find("\n  [ungültig] LOGICAL,\n"), std::string::npos);
    EXPECT_NE(ven.find("\n  [Font] VARCHAR(20) DEFAULT 'Arial',\n"), std::string::npos);
    EXPECT_NE(ven.find("INSERT INTO Version (ID, Bez, Nr, 'Date') values (1, 'Ven_Conv', 4, NULL);"), std::string::npos);
    const std::string& kvt = CreaKVTScript();
    EXPECT_NE(kvt.find("\n  [Anstellung] FLOAT DEFAULT 100 NOT NULL,\n"), std::string::npos);
    EXPECT_NE(kvt.find("INSERT INTO Version (ID, Bez, Nr) values (1, 'KVT-Conv',3);"), std::string::npos);
    const std::string& sa = CreaSAScript();
    EXPECT_NE(sa.find("DROP TABLE 'User';\nCREATE TABLE 'User' (\n"), std::string::npos);
    EXPECT_NE(sa.find("\n  INDEX 'User' ("), std::string::npos);
    EXPECT_NE(sa.find("\n  'Value' VARCHAR(255)\n"), std::string::npos);
    EXPECT_NE(sa.find("\n  'Date' DATETIME DEFAULT now,\n"), std::string::npos);
    EXPECT_NE(sa.find("\n  [AHV-Nr] VARCHAR(20),\n"), std::string::npos);
    EXPECT_NE(sa.find("\n  Nr AUTOINC,\n"), std::string::npos);  // Anstellung bare
    EXPECT_NE(sa.find("INSERT INTO Version (ID, Bez, Nr, 'Date') values (1, 'SA', 2.8, now);"), std::string::npos);
}
