/*
 * Writes a complete set of source databases for a product, so that the conversion has something to
 * run on. SampleLayout names the files and their tables, and ReadSchema recovers the columns from
 * the script of the target schema. WriteDatabase turns those columns back into their source names,
 * fills the tables with values from SampleValueMaker and can leave one table damaged. Damage takes
 * two steps: the index names go into the table before it is built, and SpoilTable changes the
 * files after the table is closed.
 */
#include "app/core/SampleWriter.h"

#include <map>
#include <random>
#include <sstream>

#include "app/core/SampleValueMaker.h"
#include "app/core/Schemas.h"
#include "platform/ByteIO.h"
#include "platform/CodePage.h"
#include "platform/OsFile.h"
#include "tsr/fs/TfsCompoundFileIntf.h"
#include "tsr/fs/TsrCompoundFileBuilder.h"
#include "tsr/index/TsrIndexBuilder.h"
#include "tsr/index/TsrIndexNames.h"
#include "tsr/table/TTsrBlockedBinaryFile.h"
#include "tsr/writer/TTsrTableBuilder.h"

namespace traxel {

namespace {

// A column of the target schema, read back from the product's script.
struct SchemaColumn {
    std::string Name;
    std::string Type;  // VARCHAR, INTEGER, ...
    // The length of a VARCHAR; it stays 0 for the other types.
    int Size = 0;
    bool NotNull = false;
};

// Takes off one pair of square brackets or single quotes, and only when both ends match; any other
// name comes back unchanged.
std::string Unquote(const std::string& name) {
    if (name.size() >= 2 && ((name.front() == '[' && name.back() == ']') || (name.front() == '\'' && name.back() == '\'')))
        return name.substr(1, name.size() - 2);
    return name;
}

// The scripts are ours and laid out one column per line, so a line reader
// is enough to recover each table's columns.
std::map<std::string, std::vector<SchemaColumn>> ReadSchema(const std::string& script) {
    std::map<std::string, std::vector<SchemaColumn>> tables;
    std::istringstream in(script);
    std::string line, table;
    while (std::getline(in, line)) {
        if (line.rfind("CREATE TABLE ", 0) == 0) {
            // The 13 characters of "CREATE TABLE " are skipped and the " (" at the end is dropped:
            // "CREATE TABLE [Kat] (" has 20 characters, so 5 are taken from position 13 and
            // Unquote makes them "Kat".
            table = Unquote(line.substr(13, line.size() - 15));
            // The lookup alone creates the entry, so a table is known even before its first column
            // is read.
            tables[table];
            continue;
        }
        // Column lines count only inside a table and with an indent of two blanks; ");" ends the
        // table, so indented lines of later statements are not taken for columns.
        if (table.empty() || line.rfind("  ", 0) != 0) {
            if (line == ");") table.clear();
            continue;
        }
        std::string body = line.substr(2);
        // Key and index lines are indented like columns and would otherwise be read as columns
        // with these words as names.
        if (body.rfind("PRIMARY KEY", 0) == 0 || body.rfind("INDEX", 0) == 0 || body.rfind("UNIQUE", 0) == 0) continue;
        // "[Name] VARCHAR(30) NOT NULL," splits at the first blank into the name and "VARCHAR(30)
        // NOT NULL,"; the type ends at the "(" and stoi reads 30, stopping at the ")". A column
        // name must therefore hold no blank.
        size_t blank = body.find(' ');
        SchemaColumn c;
        c.Name = Unquote(body.substr(0, blank));
        std::string rest = body.substr(blank + 1);
        size_t end = rest.find_first_of(" ,(");
        c.Type = rest.substr(0, end);
        if (c.Type == "VARCHAR") c.Size = std::stoi(rest.substr(end + 1));
        c.NotNull = rest.find("NOT NULL") != std::string::npos;
        tables[table].push_back(c);
    }
    return tables;
}

const std::string& ScriptOf(const std::string& product) {
    if (product == "ven") return CreaVenScript();
    if (product == "sa") return CreaSAScript();
    // Both "kvt" and "rb" end here, as they share one schema; WriteSample has already refused
    // unknown codes through SampleLayout.
    return CreaKVTScript();
}

// Source names of columns that the conversion's field maps rename.
std::string SourceName(const std::string& product, const std::string& table, const std::string& column) {
    static const std::map<std::string, std::string> kRenames = {
        {"kvt/Firma/Z1Von", "Z1-Von"}, {"kvt/Firma/Z1Bis", "Z1-Bis"}, {"kvt/Firma/Z2Tag", "Z2-Tag"},
        {"kvt/Zeit/Start", "Von"},     {"kvt/Zeit/End", "Bis"},       {"sa/Personal/UVG-Code", "SUVA-Code"},
        {"sa/Lohnart/UVG", "SUVA"}};
    // "rb" looks up the entries of "kvt", so the shared renames are listed once. A column without
    // an entry has the same name in source and target. These pairs must mirror the field maps of
    // the product profiles, or the conversion would look for columns the sample does not have.
    std::string key = (product == "rb" ? "kvt" : product) + "/" + table + "/" + column;
    auto it = kRenames.find(key);
    return it == kRenames.end() ? column : it->second;
}

uint8_t TypeCodeOf(const std::string& type) {
    if (type == "VARCHAR") return tsrcode::String;
    if (type == "INTEGER") return tsrcode::Integer;
    if (type == "AUTOINC") return tsrcode::AutoInc;
    if (type == "FLOAT") return tsrcode::Float;
    if (type == "LOGICAL") return tsrcode::Boolean;
    if (type == "DATE") return tsrcode::Date;
    if (type == "DATETIME") return tsrcode::DateTime;
    if (type == "MEMO" || type == "FORMATTEDMEMO") return tsrcode::Memo;
    return tsrcode::Blob;  // BLOB, GRAPHIC
}

// Tables whose record count follows --records; the others hold a few rows.
bool IsLargeTable(const std::string& table) {
    static const char* const kLarge[] = {"Adresse", "Vendaro", "VenPos", "Artikel", "Zeit",    "Journal",
                                         "Lohnlauf", "Personal", "Person", "Ausweis", "LoAusw", "Lohnbasis"};
    for (const char* t : kLarge)
        if (table == t) return true;
    return false;
}

// A display index whose single key part claims that the first column is a
// three-byte date: no column of a table fits it, which is exactly the
// inconsistency the engine reports with reason -28 on open.
std::string SecondaryIndexName(int level) {
    // Up to level 3 the name carries the extension ".ind", above that it stands bare.
    // DamagedIndexes and SpoilTable both take the name from here, so the name in the header and
    // the index that is built agree.
    return level <= 3 ? std::string(kSampleSecondaryIndex) + ".ind" : std::string(kSampleSecondaryIndex);
}

// The index names the damage lists in the table header.
std::vector<std::string> DamagedIndexes(SampleOptions::TDamage damage, const TTsrTableSpec& spec) {
    if (damage == SampleOptions::TDamage::DisplayIndex) return {DisplayIndexName(spec.TableName, spec.Level)};
    if (damage == SampleOptions::TDamage::SecondaryIndex) return {SecondaryIndexName(spec.Level)};
    // Damage to the memo or BLOB file needs no index, so the list stays as it is.
    return spec.Indexes;
}

// Writes the damage into the closed table. The index damages lie in the
// stored key description only: the index file says its first key part is
// a date of 3 bytes, or an integer over the second column, which does not
// fit the table's columns.
void SpoilTable(TfsFileSystem* fs, const TTsrTableSpec& spec, SampleOptions::TDamage damage) {
    const std::string dataFile = TTsrTableBuilder::DataFileName(spec.TableName);
    switch (damage) {
        case SampleOptions::TDamage::None: return;
        case SampleOptions::TDamage::DisplayIndex: {
            TTsrIndexSpec display;
            display.Name = DisplayIndexName(spec.TableName, spec.Level);
            // The raw part is given directly instead of being derived from a column, which is how
            // a description that contradicts the table can be stored.
            display.RawParts = {TTsrKeyPart{1, 3, tsrcode::Date}};
            BuildTableIndexes(fs, dataFile, {display}, spec.Password);
            return;
        }
        case SampleOptions::TDamage::SecondaryIndex: {
            TTsrIndexSpec secondary;
            secondary.Name = SecondaryIndexName(spec.Level);
            secondary.RawParts = {TTsrKeyPart{2, 4, tsrcode::Integer}};
            BuildTableIndexes(fs, dataFile, {secondary}, spec.Password);
            return;
        }
        case SampleOptions::TDamage::MemoFile:
        case SampleOptions::TDamage::BlobFile: break;
    }
    // Only the two file damages get this far; the index cases have returned.
    const bool memo = damage == SampleOptions::TDamage::MemoFile;
    const std::string file = ChangeFileExt(dataFile, memo ? ".mmo" : ".blb");
    const TfsHandle h = fs->FileOpen(file, fs_mode::ReadWrite);
    if (h < 0) throw EInOutError("Cannot open '" + file + "' to damage it: " + FsErrorText(fs->GetLastError()), 0);
    if (memo) {
        fs->SetFileSize(h, 0);  // the header is gone
    } else {
        uint8_t size[4];
        // The value goes in as the four little-endian bytes 70 11 01 00 and replaces the size
        // field alone, so the rest of the file stays as the builder wrote it.
        le::put32(size, 70000);  // a block size no file can have
        fs->FileWrite(h, size, 4, tsrblk::BlockSizeOffset);
    }
    fs->FileClose(h);
}

void WriteDatabase(const std::string& path, const std::string& product, const std::vector<std::string>& tables,
                   const std::map<std::string, std::vector<SchemaColumn>>& schema, const SampleOptions& opt,
                   uint32_t seed, int records, const std::string& damaged, SampleResult& result) {
    // Without a damaged table in this database the damage counts as None, whatever the options
    // say.
    const SampleOptions::TDamage damage = damaged.empty() ? SampleOptions::TDamage::None : opt.Damage;
    CreateCompoundFile(path);
    TfsCompoundFileIntf fs(path, false, false);
    fs.Open();
    // Tables take the levels 3, 4 and 5 in turn, so a sample covers all three. The next level is
    // set before this table is moved up below, so a raised table does not shift the ones after it.
    int level = 3;
    for (const std::string& table : tables) {
        auto it = schema.find(table);
        // A table the script does not define is left out without an error and does not use up a
        // level.
        if (it == schema.end()) continue;
        TTsrTableSpec spec;
        spec.TableName = table;
        spec.Level = level;
        spec.Seed = seed;
        level = level == 5 ? 3 : level + 1;
        for (const SchemaColumn& c : it->second) {
            TTsrColumnSpec col;
            col.Name = SourceName(product, table, c.Name);
            col.TypeCode = TypeCodeOf(c.Type);
            col.Size = c.Size;
            spec.Columns.push_back(col);
        }
        // Names with umlauts or hyphens need a level that allows them; such
        // tables move up to the next level that takes their columns.
        while (spec.Level < 5) {
            // The header is built just to see whether this level accepts the columns, and its
            // result is dropped. Level 5 is not tried here, so columns it refuses would first fail
            // in the real build.
            try {
                MakeTableHeader(spec);
                break;
            } catch (const Exception&) {
                ++spec.Level;
            }
        }
        // Encryption sets level 5 whatever the search above found, so it has to come after that
        // loop.
        if (opt.Encrypted && table == "Firma") {
            spec.Encryption = TTsrEncryptionType::Blowfish;
            spec.Password = opt.Password;
            spec.Level = 5;
        }
        const bool spoil = table == damaged;
        // The index names depend on the level, so they are taken once it is final, and they must
        // be in the spec before the builder receives it.
        if (spoil) spec.Indexes = DamagedIndexes(damage, spec);
        // Seed 1 and "Firma" give 7919 + 5 = 7924. Databases of one set have seeds one apart, so
        // their starting values lie 7919 apart, far more than name lengths can make up; overflow
        // simply wraps in unsigned arithmetic.
        SampleValueMaker values(seed * 7919u + uint32_t(table.size()), product, table);
        // With 100 records "Zeit" gets 100 rows, "Kat" gets 12 and "Version" gets 1; with 5
        // records "Kat" gets 5.
        int rows = table == "Version" ? 1 : (IsLargeTable(table) ? records : std::min(records, 12));
        TTsrTableBuilder builder(&fs, spec);
        for (int r = 0; r < rows; ++r) {
            std::vector<Variant> row;
            row.reserve(it->second.size());
            // Values are chosen by the target column name, not the renamed source name, and follow
            // the order in which the columns were added to the spec.
            for (const SchemaColumn& c : it->second) row.push_back(values.Make(c.Name, c.Type, c.Size, c.NotNull, r));
            builder.Append(row);
        }
        // SpoilTable works on the finished files, so the table must be closed first.
        builder.Close();
        if (spoil) SpoilTable(&fs, spec, damage);
        result.Records += rows;
    }
    fs.Close();
    result.Files.push_back(path);
}

}  // namespace

// The tables named here must stand in the first database of the product's layout, since
// WriteSample damages no other; a name missing there would leave the sample undamaged.
std::string DamagedTable(const std::string& product, SampleOptions::TDamage damage) {
    if (damage == SampleOptions::TDamage::MemoFile || damage == SampleOptions::TDamage::BlobFile) return "Firma";
    if (product == "ven") return "Kat";
    if (product == "sa") return "NBUSatz";
    return "Tat";
}

// The first entry must be the main database: WriteSample reports it as the main file and places
// the damage there. File names are relative to the sample folder and may contain a subfolder.
std::vector<SampleDatabase> SampleLayout(const std::string& product) {
    if (product == "ven")
        return {{"vendaro.ven", {"Artikel", "Kat", "Kontxt", "MwSt", "Version", "Waehrung", "Firma", "Vendaro", "Titel", "Status"}},
                {"posten.pst", {"VenPos"}},
                {"kontakt.knt", {"Adresse", "Version"}}};
    if (product == "kvt" || product == "rb")
        return {{product == "kvt" ? "mannzeit.kvt" : "stundenbuch.rb",
                 {"Firma", "Person", "Projekt", "Tat", "Zeit", "Sollzeit", "Solltag", "Status", "Version"}},
                {"kontakt.knt", {"Adresse"}}};
    if (product == "sa") {
        std::vector<std::string> payroll = {"Firma",    "Personal",  "Lohnart", "Journal",  "Anstellung", "Ausweis",
                                            "LoAusw",   "Lohnbasis", "NBUSatz", "Lohnlauf", "Kind"};
        // The journals cover the cases of the journal plan: a plain year, a year with a letter
        // that must survive into the target name, a year before 2000 and a "bak" copy, the last
        // two being skipped.
        return {{"gehalt.sa", payroll},
                {"buch/buch_2004.sa", payroll},
                {"buch/buch_2005a.sa", payroll},
                {"buch/buch_1999.sa", payroll},
                {"buch/buch_2004bak.sa", payroll}};
    }
    throw EConvertError("Unbekanntes Produkt: " + product + " (ven, kvt, rb oder sa)");
}

SampleResult WriteSample(const SampleOptions& opt) {
    // This comes first because it raises on an unknown product, before any folder is created.
    std::vector<SampleDatabase> layout = SampleLayout(opt.Product);
    auto schema = ReadSchema(ScriptOf(opt.Product));
    SampleResult result;
    std::string folder = IncludeTrailingSlash(NormalizeSlashes(opt.Folder));
    if (!CreateDirectories(folder)) throw EInOutError("Cannot create folder '" + folder + "'", errno);
    uint32_t seed = opt.Seed;
    for (const SampleDatabase& db : layout) {
        std::string path = folder + db.File;
        // Needed for the payroll journals, whose "buch" folder does not exist yet in a new sample.
        CreateDirectories(ExtractFileDir(path));
        // Journals are smaller than the main database.
        int records = db.File.rfind("buch/", 0) == 0 ? std::max(1, opt.Records / 4) : opt.Records;
        // Only the main database carries the damaged table.
        const bool damagedHere = opt.Damage != SampleOptions::TDamage::None && &db == &layout.front();
        const std::string damaged = damagedHere ? DamagedTable(opt.Product, opt.Damage) : "";
        // The seed goes up by one per database, so a table that occurs in both the main database
        // and a journal is not filled from the same starting value.
        WriteDatabase(path, opt.Product, db.Tables, schema, opt, seed++, records, damaged, result);
    }
    result.MainFile = folder + layout.front().File;
    return result;
}

}  // namespace traxel
