/*
 * Gives the conversion tests one common form for tables of both engines, so that old and new
 * records can be compared value by value. The two readers open a file through their own engine,
 * and ReadAll turns the open table into Rows; SameValue then decides whether two values match.
 * Files are compared as bytes: SampleSet writes a set and keeps a second copy, and Snapshot reads
 * a whole folder for comparison before and after a run.
 */
#include "ConvertFixture.h"

#include <fstream>
#include <sstream>

#include "platform/CodePage.h"
#include "platform/OsFile.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/dataset/TQdrTable.h"
#include "tsr/dataset/TTsrDatabase.h"
#include "tsr/dataset/TTsrTable.h"

namespace fs = std::filesystem;

namespace convert_test {

// The source must be a TTsrTable, as the cast is unchecked. The copy reads from a working copy, so
// its suffix is cut to key by the file it was made from: table MwSt in kontakt.knt.~tmp is filed
// under "kontakt.knt|MwSt".
void RejectedRecorder::RecordRejected(TDataSet& source, int recordNo, const std::string& errorText) {
    auto& t = static_cast<TTsrTable&>(source);
    std::string file = t.ResolveDatabase().Location;
    const std::string suffix = ".~tmp";
    if (file.size() > suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0)
        file.resize(file.size() - suffix.size());
    Rejected[file + "|" + t.TableName].insert(recordNo);
    Texts.push_back(errorText);
}

int Rows::Field(const std::string& name) const {
    for (size_t i = 0; i < Names.size(); ++i)
        if (SameText(Names[i], name)) return int(i);
    return -1;
}

namespace {

// The table must be open already. Tests use the index from Rows::Field on a row, so names and
// values have to keep the same column order.
Rows ReadAll(TDataSet& ds) {
    Rows r;
    ds.GetFieldNames(r.Names);
    for (ds.First(); !ds.Eof(); ds.Next()) {
        std::vector<Variant> row;
        for (int i = 0; i < ds.FieldCount(); ++i) row.push_back(ds.Fields(i).Value());
        r.Values.push_back(std::move(row));
    }
    return r;
}

}  // namespace

// The table points at db, which is declared first and therefore outlives it.
Rows ReadTessera(const std::string& file, const std::string& table, const std::string& password) {
    TTsrDatabase db;
    db.DatabaseName = "CheckTsr";
    db.Location = file;
    db.Open();
    TTsrTable t;
    t.Database = &db;
    t.TableName = table;
    t.Password = password;
    t.Open();
    Rows r = ReadAll(t);
    t.Close();
    db.Close();
    return r;
}

Rows ReadQuader(const std::string& file, const std::string& table) {
    TQdrDatabase db;
    db.SetDatabaseName("CheckQdr");
    db.SetDatabaseFileName(file);
    db.Open();
    TQdrTable t;
    // This engine links table and database by name, so both must use the same one.
    t.SetDatabaseName("CheckQdr");
    t.SetTableName(table);
    t.Open();
    Rows r = ReadAll(t);
    t.Close();
    db.Close();
    return r;
}

std::vector<std::string> QuaderTables(const std::string& file) {
    TQdrDatabase db;
    db.SetDatabaseName("CheckQdr");
    db.SetDatabaseFileName(file);
    std::vector<std::string> names;
    db.GetTableNames(names);
    db.Close();
    return names;
}

// An empty text and null are the same value for a text column: the new
// engine stores an empty text as null.
bool SameValue(const Variant& a, const Variant& b) {
    auto blank = [](const Variant& v) { return v.IsClear() || (v.Type() == VarType::String && v.AsString().empty()); };
    // A blank value equals only another blank: null matches an empty text but not 0.
    if (blank(a) || blank(b)) return blank(a) && blank(b);
    try {
        return Variant::Compare(a, b) == 0;
    } catch (const Exception&) {
        // Values that Compare refuses to compare are judged by their text.
        return a.AsString() == b.AsString();
    }
}

std::string FileBytes(const std::string& path) {
    // A file that cannot be opened gives an empty string, just like an empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out[fs::relative(e.path(), folder).string()] = FileBytes(e.path().string());
    return out;
}

SampleSet::SampleSet(SampleOptions options) {
    // Replaces any folder the caller put in the options.
    options.Folder = Set();
    written_ = WriteSample(options);
    Keep();
}

void SampleSet::Keep() {
    std::error_code ec;
    // The old copy goes first: fs::copy reports existing files as errors here, and files since
    // deleted from the set would linger.
    fs::remove_all(Orig(), ec);
    fs::copy(Set(), Orig(), fs::copy_options::recursive);
}

}  // namespace convert_test
