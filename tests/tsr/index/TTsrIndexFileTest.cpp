// Index files over real tables: the rebuild from the records and the order
// of keys, both header families, the description check (reason 28 and 95
// afterwards), missing and damaged files, the unique check (reason 30),
// key count and no-duplicates flag, Clear and Flush.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/ByteIO.h"
#include "support/TsrFixtures.h"
#include "tsr/errors/TTsrLastError.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/index/TTsrIndexFile.h"
#include "tsr/index/TsrIndexBuilder.h"
#include "tsr/index/TsrIndexNames.h"
#include "tsr/index/TsrSystemIndexes.h"

using namespace traxel;
using tsrfix::Col;

namespace {

// Names whose order needs the key collation: "Ä" sorts as "A", case does
// not count, and equal names fall back to the record number.
const std::vector<std::string> kNames = {"Meier", "Ärni", "meier", "Zbinden", "Aebi", "Meier"};
// Record numbers are positions in kNames counted from 1: Aebi is 5, Ärni 2, the three spellings of
// Meier 1, 3 and 6, and Zbinden 4.
const std::vector<int32_t> kNameOrder = {5, 2, 1, 3, 6, 4};

// Tests refer to these columns by number, counted from 1: Name is 2 and Born is 3 in the raw key
// parts and header checks. Inserting a column before them would silently change what those tests
// mean.
TTsrTableSpec PeopleSpec(int level) {
    TTsrTableSpec s;
    s.TableName = "Kunden";
    s.Level = level;
    s.Columns.push_back(Col("Id", tsrcode::AutoInc));
    s.Columns.push_back(Col("Name", tsrcode::String, 20));
    s.Columns.push_back(Col("Born", tsrcode::Date));
    s.Columns.push_back(Col("Nr", tsrcode::SmallInt));
    return s;
}

// Row i becomes record i + 1. Nr falls from 100 to 95, so an index on it has no duplicates, while
// Name has three equal values; the tests of uniqueness rely on this contrast. Id is passed empty
// for the AutoInc column to fill.
void BuildPeople(TfsFileSystem* fs, int level) {
    std::vector<std::vector<Variant>> rows;
    for (size_t i = 0; i < kNames.size(); ++i)
        rows.push_back({Variant(), Variant(kNames[i]), Variant::FromDateTime(EncodeDate(1970 + int(i), 1, 2)),
                        Variant(int(100 - i))});
    BuildTable(fs, PeopleSpec(level), rows);
}

// An open table with one index attached, as the table layer holds it.
struct OpenTable {
    OpenTable(TfsFileSystem* fs, const std::string& indexName, bool readOnly = false)
        : Files(fs, "Kunden.dat"), Owner(fs, Files) {
        Files.Open(readOnly, false, "");
        // The level comes from the header of the opened table, so Files must be open before the
        // index is attached.
        Index.Attach(&Owner, "Kunden", indexName, Files.Header().TableLevel, readOnly);
        Index.SetLastError(&LastError);
    }
    // The body runs before any member is destroyed, so the index closes while Owner, Files and the
    // LastError it points to still exist.
    ~OpenTable() {
        Index.Close();
        Files.Close();
    }
    // Collects the record number from the first four bytes of each key. The walk has to end with
    // 1, the code for no further key; an error code from First or Next fails the check even if the
    // numbers gathered so far are right.
    std::vector<int32_t> RecordOrder(bool backwards = false) {
        std::vector<int32_t> out;
        std::vector<uint8_t> k, next;
        int r = backwards ? Index.Last(k) : Index.First(k);
        while (r == 0 && out.size() < 100000) {
            out.push_back(le::getI32(k.data()));
            r = backwards ? Index.Prior(k.data(), next) : Index.Next(k.data(), next);
            k = next;
        }
        EXPECT_EQ(r, 1);
        return out;
    }
    // Members are initialised in this order, and Owner takes a reference to Files, so Files has to
    // stay before it.
    TTsrTableFiles Files;
    TTsrTableFilesIndexOwner Owner;
    TTsrIndexFile Index;
    TTsrLastError LastError;
};

class TTsrIndexFileTest : public ::testing::TestWithParam<int> {
protected:
    int Level() const { return GetParam(); }
    std::string FilePath(const std::string& indexName) {
        return Db.Folder() + "/" + IndexFileNameOf("Kunden", indexName, Level());
    }
    tsrfix::TsrTestDb Db{tsrfix::TsrTestDb::Directory};
};

TEST_P(TTsrIndexFileTest, RebuildOrdersByKeyThenRecordNumber) {
    BuildPeople(Db.Fs(), Level());
    BuildTableIndexes(Db.Fs(), "Kunden.dat", {{"ByName", "Name"}});
    OpenTable t(Db.Fs(), "ByName");
    ASSERT_EQ(t.Index.OpenForUse(), 0);
    EXPECT_EQ(t.RecordOrder(), kNameOrder);
    std::vector<int32_t> back = t.RecordOrder(true);
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, kNameOrder);
    // Two "Meier" clear the no-duplicates flag; the count is stored.
    EXPECT_EQ(t.Index.Description().KeyCount, 6);
    EXPECT_FALSE(t.Index.Description().NoDuplicates);
    EXPECT_EQ(t.Index.Tree().CheckStructure(), "");
}

// Reads the raw header and compares it byte by byte, so a change of layout shows up even if writer
// and reader change together. An entry is a key plus its child pointer: 26 + 4 = 30 bytes in
// levels 4-5 and 25 + 2 = 27 in levels 1-3.
TEST_P(TTsrIndexFileTest, HeaderFamilyLayout) {
    BuildPeople(Db.Fs(), Level());
    BuildTableIndexes(Db.Fs(), "Kunden.dat", {{"ByName", "Name"}});
    std::ifstream in(FilePath("ByName"), std::ios::binary);
    ASSERT_TRUE(in.good());
    std::vector<uint8_t> h(128);
    in.read(reinterpret_cast<char*>(h.data()), 128);
    // Name: 21 bytes in levels 1-3 (no indicator for strings there), 22 with
    // the indicator in levels 4-5; plus the record number.
    const int keySize = Level() >= 4 ? 4 + 22 : 4 + 21;
    if (Level() >= 4) {
        EXPECT_EQ(std::vector<uint8_t>(h.begin(), h.begin() + 4), (std::vector<uint8_t>{0xAF, 0x37, 0xE5, 0x00}));
        EXPECT_EQ(le::get16(&h[4]), Level());
        EXPECT_EQ(le::get32(&h[6]), 4096u);
        EXPECT_EQ(le::get16(&h[10]), keySize);
        EXPECT_EQ(le::get16(&h[12]), keySize + 4);
        // The maximum number of entries per page is stored as exactly twice the minimum, so a full
        // page and one new key split into two minimal halves and one key for the parent.
        EXPECT_EQ(le::get16(&h[22]), 2 * le::get16(&h[20]));
        EXPECT_EQ(le::get32(&h[30]), 6u);  // keys
        EXPECT_EQ(le::get16(&h[37]), 1);   // one key part
        EXPECT_EQ(le::get16(&h[39]), 2);   // column 2
    } else {
        EXPECT_EQ(le::get16(&h[0]), 4096);
        EXPECT_EQ(le::get16(&h[2]), keySize);
        EXPECT_EQ(le::get16(&h[4]), keySize + 2);
        EXPECT_EQ(le::get16(&h[12]), 2 * le::get16(&h[10]));
        EXPECT_EQ(le::get16(&h[14]), 2);   // first part: column 2
        EXPECT_EQ(le::get32(&h[65]), 6u);  // keys
        EXPECT_EQ(le::get16(&h[69]), keySize);
    }
}

TEST_P(TTsrIndexFileTest, DescendingPartReversesTheOrder) {
    BuildPeople(Db.Fs(), Level());
    TTsrIndexSpec spec;
    spec.Name = "ByNameDown";
    spec.Columns = "Name";
    BuildTableIndexes(Db.Fs(), "Kunden.dat", {spec});
    // Rebuild with the descending bit through the raw description.
    OpenTable t(Db.Fs(), "ByNameDown");
    ASSERT_EQ(t.Index.OpenForUse(), 0);
    TTsrIndexDescription d = t.Index.Description();
    // The direction is a flag bit within the column number, so code that uses Column as a number
    // has to mask it out. The bit affects only this part and not the record number that breaks
    // ties.
    d.Parts[0].Column |= tsridx::DescendingBit;
    ASSERT_EQ(t.Index.Rebuild(false, &d), 0);
    // Names descending; equal names still by ascending record number.
    EXPECT_EQ(t.RecordOrder(), (std::vector<int32_t>{4, 1, 3, 6, 2, 5}));
}

// The first open reports the real reason and marks the index unusable; from then on the same
// object answers -95 to every call tried here, and the reason text changes with it. Code that
// wants the original cause has to take it from the first call.
TEST_P(TTsrIndexFileTest, DescriptionThatDoesNotFitIsReason28ThenReason95) {
    BuildPeople(Db.Fs(), Level());
    TTsrIndexSpec bad;
    bad.Name = "ByBorn";
    bad.RawParts = {TTsrKeyPart{3, 3, tsrcode::Date}};  // a date is 4 or 5 bytes
    BuildTableIndexes(Db.Fs(), "Kunden.dat", {bad});
    OpenTable t(Db.Fs(), "ByBorn");
    EXPECT_EQ(t.Index.OpenForUse(), -28);
    EXPECT_TRUE(t.Index.Unusable());
    EXPECT_FALSE(t.Index.IsOpen());
    EXPECT_EQ(t.LastError.LastReasonText(), "Inconsistent definition for index \"ByBorn\"");
    try {
        RaiseEngineError(t.LastError, "Opening table \"Kunden\"", -28);
        FAIL() << "no exception";
    } catch (const ETesseraError& e) {
        EXPECT_EQ(e.ReasonCode, -28);
    }
    std::vector<uint8_t> k;
    EXPECT_EQ(t.Index.First(k), -95);
    EXPECT_EQ(t.LastError.LastReasonText(), "Index \"ByBorn\" is corrupt and must be deleted");
    EXPECT_EQ(t.Index.OpenForUse(), -95);
}

// The part holds a length byte, three characters and, from level 4, an indicator byte: 4 or 5
// bytes. With the record number in front, the whole key has 8 or 9. The prefixes Aeb, Ärn, Mei and
// Zbi still differ, which is why the order equals that of the full names.
TEST_P(TTsrIndexFileTest, StringPartOfAnotherSizeStillFits) {
    BuildPeople(Db.Fs(), Level());
    const int ind = Level() >= 4 ? 1 : 0;
    TTsrIndexSpec cut;
    cut.Name = "ByShortName";
    cut.RawParts = {TTsrKeyPart{2, uint16_t(4 + ind), tsrcode::String}};
    BuildTableIndexes(Db.Fs(), "Kunden.dat", {cut});
    OpenTable t(Db.Fs(), "ByShortName");
    ASSERT_EQ(t.Index.OpenForUse(), 0);
    // Rebuilt, the three-character prefix decides: "Aeb" < "Ärn" < "Mei" ...
    ASSERT_EQ(t.Index.Rebuild(true), 0);
    EXPECT_EQ(t.RecordOrder(), kNameOrder);
    std::vector<uint8_t> key;
    std::vector<uint8_t> record;
    ASSERT_EQ(t.Owner.ReadIndexRecord(4, record), 0);
    t.Index.BuildKey(record.data(), 4, key);
    ASSERT_EQ(key.size(), size_t(4 + 4 + ind));
    EXPECT_EQ(key[4], 3);  // "Zbinden" cut to 3 characters
    EXPECT_EQ(std::string(key.begin() + 5, key.begin() + 8), "Zbi");
}

// A system index can be derived from the table definition, so a missing one is built on opening,
// even for a read-only table, and its file is there afterwards. For a user index nothing but its
// own file says which columns it had, so the open fails with -2 and the object stays unusable.
TEST_P(TTsrIndexFileTest, MissingUserIndexIsUnusableMissingSystemIndexIsRebuilt) {
    BuildPeople(Db.Fs(), Level());
    {
        OpenTable t(Db.Fs(), "Lost");
        EXPECT_EQ(t.Index.OpenForUse(), -2);
        EXPECT_TRUE(t.Index.Unusable());
        EXPECT_EQ(t.Index.OpenForUse(), -95);
    }
    const std::string sysName = AutoIncIndexName("Kunden", Level());
    OpenTable t(Db.Fs(), sysName, true);  // even in a read-only table
    EXPECT_EQ(t.Index.Kind(), 3);
    ASSERT_EQ(t.Index.OpenForUse(), 0);
    EXPECT_EQ(t.RecordOrder(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(t.Index.Description().Unique);
    EXPECT_TRUE(std::filesystem::exists(FilePath(sysName)));
}

TEST_P(TTsrIndexFileTest, DamagedHeaderMakesUserIndexUnusableAndSystemIndexRebuilt) {
    BuildPeople(Db.Fs(), Level());
    const std::string sysName = AutoIncIndexName("Kunden", Level());
    BuildTableIndexes(Db.Fs(), "Kunden.dat", {{"ByName", "Name"}});
    {
        // Give the AutoInc index a file (ordered by name), then damage both.
        OpenTable t(Db.Fs(), sysName);
        // Ordering the AutoInc index by name is a trap: if the damaged file were used after all,
        // the records would come in name order and not as 1 to 6.
        TTsrIndexDescription d;
        ASSERT_TRUE(DescriptionForColumns(t.Files.Header(), "Name", false, d));
        ASSERT_EQ(t.Index.Rebuild(false, &d), 0);
    }
    for (const std::string& name : {std::string("ByName"), sysName}) {
        std::fstream f(FilePath(name), std::ios::in | std::ios::out | std::ios::binary);
        // Levels 4-5: the magic; levels 1-3: the entry size.
        f.seekp(Level() >= 4 ? 0 : 4);
        // Changes a single byte. In levels 1-3 the entry size drops from 27 to 17, which no longer
        // matches a key size of 25; in levels 4-5 the first magic byte is no longer 0xAF.
        f.put(char(0x11));
    }
    Db.Reopen();
    {
        OpenTable t(Db.Fs(), "ByName");
        EXPECT_EQ(t.Index.OpenForUse(), -2);
    }
    OpenTable t(Db.Fs(), sysName);
    EXPECT_EQ(t.Index.Kind(), 3);
    // Rebuilt from the table definition: the AutoInc column's order.
    ASSERT_EQ(t.Index.OpenForUse(), 0);
    EXPECT_EQ(t.RecordOrder(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(t.Index.Tree().CheckStructure(), "");
}

// The same violation appears in two forms: BuildTableIndexes throws with the positive reason 30,
// while Rebuild returns -30 and leaves the text in LastError. The failed Rebuild does not block
// the object, since a second one with another column succeeds on it.
TEST_P(TTsrIndexFileTest, UniqueRebuildWithDuplicatesIsReason30) {
    BuildPeople(Db.Fs(), Level());
    try {
        BuildTableIndexes(Db.Fs(), "Kunden.dat", {{"UName", "Name", true}});
        FAIL() << "duplicates accepted";
    } catch (const ETsrEngine& e) {
        EXPECT_EQ(e.Reason, 30);
    }
    // No file named UNr exists yet. Rebuild gets its whole description from d, so OpenForUse is
    // not needed first.
    OpenTable t(Db.Fs(), "UNr");
    TTsrIndexDescription d;
    ASSERT_TRUE(DescriptionForColumns(t.Files.Header(), "Name", true, d));
    EXPECT_EQ(t.Index.Rebuild(false, &d), -30);
    EXPECT_EQ(t.LastError.LastReasonText(), "Records must be unique with respect to \"Name\"");
    ASSERT_TRUE(DescriptionForColumns(t.Files.Header(), "Nr", true, d));
    EXPECT_EQ(t.Index.Rebuild(false, &d), 0);
    EXPECT_TRUE(t.Index.Description().NoDuplicates);
}

TEST_P(TTsrIndexFileTest, InsertDeleteClearKeepCountsAndFlagsInTheFile) {
    BuildPeople(Db.Fs(), Level());
    BuildTableIndexes(Db.Fs(), "Kunden.dat", {{"ByNr", "Nr"}});
    std::vector<uint8_t> record, key, found;
    {
        OpenTable t(Db.Fs(), "ByNr");
        ASSERT_EQ(t.Index.OpenForUse(), 0);
        EXPECT_TRUE(t.Index.Description().NoDuplicates);
        ASSERT_EQ(t.Owner.ReadIndexRecord(2, record), 0);
        // Record 7 gets the Nr of record 2, which is 99, so for a moment two keys share a value
        // and the no-duplicates flag is cleared.
        t.Index.BuildKey(record.data(), 7, key);  // record 7 with record 2's values
        ASSERT_EQ(t.Index.Insert(key.data()), 0);
        EXPECT_EQ(t.Index.Insert(key.data()), 1);
        ASSERT_EQ(t.Index.FindNearest(key.data(), found), 0);
        EXPECT_EQ(found, key);
        t.Index.BuildKey(record.data(), 2, key);
        ASSERT_EQ(t.Index.Delete(key.data()), 0);
        EXPECT_EQ(t.Index.Delete(key.data()), 1);
    }
    {
        OpenTable t(Db.Fs(), "ByNr");
        ASSERT_EQ(t.Index.OpenForUse(), 0);
        EXPECT_EQ(t.Index.Description().KeyCount, 6);
        // Six keys plus one minus one is six again, and the values are distinct once more, yet the
        // flag stays false: deleting does not set it back. Clear does, as the last block shows. No
        // Flush was called before, so closing must have written the flag.
        EXPECT_FALSE(t.Index.Description().NoDuplicates);
        ASSERT_EQ(t.Index.Clear(), 0);
        ASSERT_EQ(t.Index.Flush(), 0);
        // Header page only (the file system writes whole 8192-byte pages).
        EXPECT_LE(std::filesystem::file_size(FilePath("ByNr")), 8192u);
        EXPECT_EQ(t.Index.First(key), 1);
    }
    OpenTable t(Db.Fs(), "ByNr");
    ASSERT_EQ(t.Index.OpenForUse(), 0);
    EXPECT_EQ(t.Index.Description().KeyCount, 0);
    EXPECT_TRUE(t.Index.Description().NoDuplicates);
    // A cleared index has no root page at all. This differs from a tree emptied by single
    // deletions, which keeps one empty leaf and a height of 1.
    EXPECT_EQ(t.Index.Tree().Height(), 0);
}

TEST_P(TTsrIndexFileTest, ReadOnlyIndexRefusesWritesWithReason90) {
    BuildPeople(Db.Fs(), Level());
    BuildTableIndexes(Db.Fs(), "Kunden.dat", {{"ByNr", "Nr"}});
    OpenTable t(Db.Fs(), "ByNr", true);
    ASSERT_EQ(t.Index.OpenForUse(), 0);
    std::vector<uint8_t> record, key;
    ASSERT_EQ(t.Owner.ReadIndexRecord(1, record), 0);
    // Record number 9 is not in the index, so the refusal cannot be mistaken for that of a
    // duplicate key, which would be 1.
    t.Index.BuildKey(record.data(), 9, key);
    EXPECT_EQ(t.Index.Insert(key.data()), -3);
    EXPECT_EQ(t.Index.LastReason(), 90);
}

// Levels 3 and 4 stand on either side of the change between the two header families; 1 and 5 are
// the outer ends.
INSTANTIATE_TEST_SUITE_P(Levels, TTsrIndexFileTest, ::testing::Values(1, 3, 4, 5));

TEST(TTsrIndexFileContainer, IndexesInsideASingleFileDatabase) {
    tsrfix::TsrTestDb db(tsrfix::TsrTestDb::Container);
    BuildPeople(db.Fs(), 5);
    BuildTableIndexes(db.Fs(), "Kunden.dat", {{"ByName", "Name"}});
    db.Reopen();
    OpenTable t(db.Fs(), "ByName");
    ASSERT_EQ(t.Index.OpenForUse(), 0);
    EXPECT_EQ(t.RecordOrder(), kNameOrder);
}

// Record 2 has no name and comes before A (record 3) and B (record 1). Born is null in all rows
// but plays no part, as only Name is in the key.
TEST(TTsrIndexFileNull, NullsComeFirstInLevel5) {
    tsrfix::TsrTestDb db(tsrfix::TsrTestDb::Directory);
    std::vector<std::vector<Variant>> rows = {{Variant(), Variant("B"), Variant::Null(), Variant(1)},
                                              {Variant(), Variant::Null(), Variant::Null(), Variant(2)},
                                              {Variant(), Variant("A"), Variant::Null(), Variant(3)}};
    BuildTable(db.Fs(), PeopleSpec(5), rows);
    BuildTableIndexes(db.Fs(), "Kunden.dat", {{"ByName", "Name"}});
    OpenTable t(db.Fs(), "ByName");
    ASSERT_EQ(t.Index.OpenForUse(), 0);
    EXPECT_EQ(t.RecordOrder(), (std::vector<int32_t>{2, 3, 1}));
}

TEST(TTsrIndexFileDescription, FitAgainstTheTable) {
    TTsrTableHeader h = MakeTableHeader(PeopleSpec(5));
    // The date size is taken from the table header and not written as a number, so the
    // neighbouring case with one byte more is wrong for any slot size.
    const uint16_t dateSize = uint16_t(h.Columns[2].SlotSize);
    struct Case {
        std::vector<TTsrKeyPart> parts;
        bool fits;
    } cases[] = {
        {{{2, 5, tsrcode::String}}, true},                 // string sizes are not compared
        {{{3, dateSize, tsrcode::Date}}, true},
        {{{3, uint16_t(dateSize + 1), tsrcode::Date}}, false},
        {{{3, dateSize, tsrcode::Integer}}, false},        // another type
        {{{9, 4, tsrcode::Integer}}, false},               // no such column
        {{{1, 4, tsrcode::Memo}}, false},                  // not indexable
        {{{7, 4, 25}}, true},                              // linked record number: no column check
        {{{0xFFFF, 20, tsrcode::String}}, true},           // an expression counts 256 bytes
        {{}, false},                                       // no key at all
        {{{2, 30000, tsrcode::String}, {2, 3000, tsrcode::String}}, false},  // longer than 32767
    };
    for (const auto& c : cases) {
        TTsrIndexDescription d;
        d.Parts = c.parts;
        EXPECT_EQ(DescriptionFitsTable(d, h), c.fits) << (c.parts.empty() ? 0 : c.parts[0].Column);
    }
    // Levels 1-3 allow 512 key bytes.
    TTsrTableHeader h3 = MakeTableHeader(PeopleSpec(3));
    TTsrIndexDescription d;
    // Each part alone passes, since string sizes are not compared with the column; only the sum of
    // 600 bytes breaks the limit. Removing one leaves 300, which fits.
    d.Parts = {{2, 300, tsrcode::String}, {2, 300, tsrcode::String}};
    EXPECT_FALSE(DescriptionFitsTable(d, h3));
    d.Parts.pop_back();
    EXPECT_TRUE(DescriptionFitsTable(d, h3));
}

// Levels 4-5 tell the kind from the start of the name, levels 1-3 from the extension. The prefix
// "sys_" is accepted in either case but "tmp" only in lower case, so TmpSort counts as an ordinary
// user index. Kind 0 stands for names that fit no rule, such as one with a dot in level 5.
TEST(TTsrIndexFileNames, KindsAndFileNames) {
    struct Case {
        const char* name;
        int level;
        int kind;
    } cases[] = {
        {"ByName", 5, 1},  {"sys_Id", 5, 3},     {"SYS_INR", 5, 3},   {"sys_In3", 5, 3},  {"sys_In0", 5, 4},
        {"sys_Primary", 5, 4}, {"sys_FKOrders", 5, 4}, {"tmpSort", 5, 2}, {"TmpSort", 5, 1}, {"a.b", 5, 0},
        {"Kunden.ind", 3, 1}, {"Kunden", 3, 1},   {"X.$$I", 3, 1},    {"Kunden.inr", 3, 3}, {"Kunden.ID", 3, 3},
        {"Kunden.in7", 3, 3}, {"Kunden.in0", 3, 0}, {"Kunden.$12", 3, 2}, {"Kunden.txt", 3, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(IndexKindOf(c.name, c.level), c.kind) << c.name;
    // In level 5 the file name carries the table name in front. In level 2 the index name stands
    // alone, and ".ind" is added only if it has no extension.
    EXPECT_EQ(IndexFileNameOf("Orders", "sys_Id", 5), "Orders!sys_Id.ind");
    EXPECT_EQ(IndexFileNameOf("Orders", "ByDate", 2), "ByDate.ind");
    EXPECT_EQ(IndexFileNameOf("Orders", "ByDate.ix", 2), "ByDate.ix");
    // Level 1 cuts the table name to eight characters, so Kundenstamm becomes Kundenst; level 3,
    // in the next line, keeps it whole.
    EXPECT_EQ(AutoIncIndexName("Kundenstamm", 1), "Kundenst.inr");
    EXPECT_EQ(DisplayIndexName("Kundenstamm", 3), "Kundenstamm.id");
    EXPECT_EQ(LinkIndexName("Kunden", 2, 5), "sys_In2");
}

}  // namespace
