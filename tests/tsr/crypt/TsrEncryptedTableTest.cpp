// Enciphered tables end to end: each of the six encryption types at the
// levels that have it opens with the right password and reads every record,
// memo and BLOB; a wrong password fails with reason 38 and result -12; and
// enciphered files do not show the data in the clear.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/TsrFixtures.h"
#include "tsr/errors/TTsrLastError.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/table/TsrTableOpen.h"

using namespace traxel;
using tsrfix::TsrTestDb;

namespace {

// Right equals Password where no second form is tried. Where it differs it shows what the reader
// ignores: case below level 4 ("GEHEIM"), or at level 5 the part before the semicolon
// ("egal;code").
struct CipherCase {
    int Level;
    TTsrEncryptionType Type;
    std::string Password;  // as written
    std::string Right;     // another form the reader accepts
    std::string Wrong;
};

// Several cases share a level and a type, so this name alone is not unique. The suite adds the
// case index, since gtest needs distinct names made of letters, digits and underscores.
std::string Name(const CipherCase& c) {
    return "L" + std::to_string(c.Level) + "_T" + std::to_string(int(c.Type));
}

// Searches the raw bytes of the whole file. A missing file counts as not containing the text.
bool FileContains(const std::string& path, const std::string& needle) {
    if (!std::filesystem::exists(path)) return false;
    Bytes b = OsFile(path, OpenMode::ReadOnly).ReadAll();
    return std::search(b.begin(), b.end(), needle.begin(), needle.end()) != b.end();
}

class TsrEncryptedTable : public ::testing::TestWithParam<CipherCase> {};

}  // namespace

TEST_P(TsrEncryptedTable, OpensWithTheRightPasswordOnly) {
    const CipherCase& c = GetParam();
    TsrTestDb db(TsrTestDb::Directory);
    TTsrTableSpec spec = tsrfix::AllTypesSpec(c.Level, "Lohn");
    spec.Encryption = c.Type;
    spec.Password = c.Password;
    // The text put into this column below has 21 characters; the width of 40 leaves room for it
    // uncut.
    spec.Columns[1].Size = 40;
    std::vector<std::vector<Variant>> rows;
    for (int i = 0; i < 12; ++i) {
        rows.push_back(tsrfix::AllTypesRow(spec, i));
        rows.back()[1] = Variant("KLARTEXT-IM-DATENSATZ");
        // Rows with a null memo keep it, so the marker does not replace the null case in the
        // comparison.
        if (!rows.back()[8].IsNull()) rows.back()[8] = Variant("KLARTEXT-IM-MEMO");
    }
    BuildTable(db.Fs(), spec, rows);
    db.Reopen();

    // Reads with the other accepted form and not with the password used for writing.
    auto read = tsrfix::ReadAllRows(db.Fs(), "Lohn.dat", c.Right, db.Folder());
    // Must stop the test on a mismatch, because the loops below index read by the row numbers of
    // rows.
    ASSERT_EQ(read.size(), rows.size());
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t k = 0; k < spec.Columns.size(); ++k)
            EXPECT_TRUE(tsrfix::SameValue(read[r][k], tsrfix::Expected(spec, k, rows[r][k], int(r + 1))))
                << "row " << r << " column " << spec.Columns[k].Name;

    TTsrTableFiles files(db.Fs(), "Lohn.dat", db.Folder());
    TTsrLastError last;
    // The failure is reported in two places: the call returns -12, while the reason -38 and its
    // text are kept in last.
    EXPECT_EQ(OpenTableFiles(files, true, false, c.Wrong, last), -12);
    EXPECT_EQ(last.Reason(), -38);
    EXPECT_EQ(last.LastReasonText(), "The supplied user credentials are invalid");
    EXPECT_FALSE(files.Data().IsOpen()) << "a refused table is closed again";

    // PasswordOnly guards the opening but leaves the data readable in the files. Its cases
    // therefore expect the text to be found, which also proves that the search can find it.
    bool enciphered = c.Type != TTsrEncryptionType::PasswordOnly;
    EXPECT_EQ(FileContains(db.Folder() + "/Lohn.dat", "KLARTEXT-IM-DATENSATZ"), !enciphered);
    EXPECT_EQ(FileContains(db.Folder() + "/Lohn.mmo", "KLARTEXT-IM-MEMO"), !enciphered);
}

// The wrong passwords are near misses: another case, a missing letter, a trailing blank, an empty
// string, or the right password with another code. Level 3 Classic has two cases, one with a wrong
// number and one with a code that is no number. Fast is case-sensitive even at level 2, unlike
// PasswordOnly at level 3.
INSTANTIATE_TEST_SUITE_P(
    SixTypes, TsrEncryptedTable,
    ::testing::Values(CipherCase{3, TTsrEncryptionType::PasswordOnly, "geheim", "GEHEIM", "geheim2"},
                      CipherCase{3, TTsrEncryptionType::Classic, "geheim;4711", "Geheim;4711", "geheim;4712"},
                      CipherCase{3, TTsrEncryptionType::Classic, "geheim;4711", "geheim;4711", "geheim;abc"},
                      CipherCase{1, TTsrEncryptionType::Classic, "pw;99", "PW;99", "pw;98"},
                      CipherCase{2, TTsrEncryptionType::Fast, "schnell", "schnell", "Schnell"},
                      CipherCase{1, TTsrEncryptionType::Blowfish, "fisch", "fisch", "fish"},
                      CipherCase{3, TTsrEncryptionType::Rijndael, "aes", "aes", ""},
                      CipherCase{4, TTsrEncryptionType::PasswordOnly, "Geheim", "Geheim", "geheim"},
                      CipherCase{4, TTsrEncryptionType::Fast, "schnell", "schnell", "langsam"},
                      CipherCase{4, TTsrEncryptionType::Blowfish, "fisch", "fisch", "fish"},
                      CipherCase{4, TTsrEncryptionType::Rijndael, "Schlüssel", "Schlüssel", "Schlussel"},
                      CipherCase{5, TTsrEncryptionType::PasswordOnly, "Geheim", "Geheim", "geheim"},
                      CipherCase{5, TTsrEncryptionType::Classic, "geheim;code", "egal;code", "geheim;Code"},
                      CipherCase{5, TTsrEncryptionType::Fast, "schnell", "schnell", "schnel"},
                      CipherCase{5, TTsrEncryptionType::Blowfish, "fisch", "fisch", "fisch "},
                      CipherCase{5, TTsrEncryptionType::Rijndael, "aes", "aes", "AES"}),
    [](const ::testing::TestParamInfo<CipherCase>& info) { return Name(info.param) + "_" + std::to_string(info.index); });

TEST(TsrEncryptedTableOpen, UnprotectedTableOpensWithAnyPassword) {
    TsrTestDb db(TsrTestDb::Container);
    // Neither Encryption nor Password is set here, so a supplied password is ignored rather than
    // refused, and an empty one works too.
    TTsrTableSpec spec = tsrfix::AllTypesSpec(3, "Frei");
    BuildTable(db.Fs(), spec, {tsrfix::AllTypesRow(spec, 0)});
    EXPECT_EQ(tsrfix::ReadAllRows(db.Fs(), "Frei.dat", "beliebig").size(), 1u);
    EXPECT_EQ(tsrfix::ReadAllRows(db.Fs(), "Frei.dat", "").size(), 1u);
}

TEST(TsrEncryptedTableOpen, Level5WrongPasswordFailsBeforeAnyRecordIsRead) {
    TsrTestDb db(TsrTestDb::Directory);
    TTsrTableSpec spec = tsrfix::AllTypesSpec(5, "Leer");
    spec.Encryption = TTsrEncryptionType::Blowfish;
    spec.Password = "fisch";
    BuildTable(db.Fs(), spec, {});  // no records: only the check string can refuse
    TTsrTableFiles files(db.Fs(), "Leer.dat");
    TTsrLastError last;
    EXPECT_EQ(OpenTableFiles(files, true, false, "fish", last), -12);
    // The same files and last objects are used again after the refusal, so a failed attempt must
    // leave them fit for a second try with the right password.
    EXPECT_EQ(OpenTableFiles(files, true, false, "fisch", last), 0);
}
