// A container file cut short (a copy or download that stopped part-way)
// opens with what it still holds: a table whose pages all lie inside the
// file reads completely; one that reaches past the end fails with a
// message naming it and saying that the file is cut short.
#include <gtest/gtest.h>

#include <map>

#include "platform/OsFile.h"
#include "support/TsrFixtures.h"
#include "tsr/dataset/TTsrDatabase.h"
#include "tsr/dataset/TTsrTable.h"
#include "tsr/errors/TsrErrors.h"

using namespace traxel;
using tsrfix::Col;

namespace {

const char* const kTables[] = {"Kunden", "Artikel", "Posten"};

void BuildTables(tsrfix::TsrTestDb& db) {
    int size = 40;
    for (const char* name : kTables) {
        TTsrTableSpec s;
        s.TableName = name;
        s.Level = 4;
        s.Columns = {Col("Nr", tsrcode::Integer), Col("Text", tsrcode::String, 200), Col("Notiz", tsrcode::Memo)};
        std::vector<std::vector<Variant>> rows;
        for (int i = 0; i < size; ++i)
            rows.push_back({Variant(i), Variant(std::string(150, char('a' + i % 26))), Variant(std::string(600, 'm'))});
        BuildTable(db.Fs(), s, rows);
        size += 60;
    }
}

// Reads every table: its record count, or the error text when it fails.
std::map<std::string, std::string> ReadTables(const std::string& path, int run) {
    std::map<std::string, std::string> out;
    TTsrDatabase db;
    db.DatabaseName = "Cut" + std::to_string(run);
    db.Location = path;
    db.ReadOnly = true;
    db.Open();
    for (const char* name : kTables) {
        TTsrTable t;
        t.Database = &db;
        t.TableName = name;
        try {
            t.Open();
            int n = 0;
            for (t.First(); !t.Eof(); t.Next()) {
                for (int f = 0; f < t.FieldCount(); ++f) t.Fields(f).Value();
                ++n;
            }
            out[name] = std::to_string(n);
            t.Close();
        } catch (const ETesseraError& e) {
            out[name] = e.what();
        }
    }
    db.Close();
    return out;
}

}  // namespace

TEST(TfsCompoundFileIntfCutShort, IntactTablesReadTheOthersNameTheCut) {
    tsrfix::TsrTestDb db(tsrfix::TsrTestDb::Container, "cut.tsrd");
    BuildTables(db);
    db.Shut();
    const Bytes whole = OsFile(db.ContainerPath(), OpenMode::ReadOnly).ReadAll();
    const auto complete = ReadTables(db.ContainerPath(), 0);
    for (const char* name : kTables) ASSERT_NE(complete.at(name).find_first_not_of("0123456789"), 0u) << complete.at(name);

    std::map<std::string, bool> readBefore;
    int run = 1, someFailed = 0, someRead = 0;
    // Cuts from the end backwards, on page boundaries and inside pages.
    for (size_t cut = whole.size(); cut > 2 * 8192; cut -= cut % 8192 ? cut % 8192 : 8192 - 3000) {
        const std::string path = db.Folder() + "/cut" + std::to_string(run) + ".tsrd";
        {
            OsFile f(path, OpenMode::CreateNew);
            f.WriteAt(0, whole.data(), cut);
        }
        const auto got = ReadTables(path, run++);
        for (const char* name : kTables) {
            const std::string& r = got.at(name);
            if (r == complete.at(name)) {
                ++someRead;
                // A table that reads at a cut reads at every longer one too.
                EXPECT_TRUE(readBefore[name] || cut == whole.size()) << name << " at " << cut;
                readBefore[name] = true;
                continue;
            }
            ++someFailed;
            readBefore[name] = false;
            EXPECT_NE(r.find(std::string(name) + ".dat"), std::string::npos) << r;
            EXPECT_NE(r.find("cut short"), std::string::npos) << r;
        }
    }
    EXPECT_GT(someRead, 0);
    EXPECT_GT(someFailed, 0);
}
