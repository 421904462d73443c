/*
 * Gives a table a new column layout by building a second table beside it and then exchanging the
 * files. RestructureTable makes the new header from the request, collects the indexes to build,
 * creates the empty files and lets Copier move the rows across, entering the keys of each row as
 * it goes. The list of NewIndex entries ties the steps together: it holds each index's
 * description, its open file, and its building and final names. A failure before the exchange
 * removes the half-built files; once the exchange has begun there is no way back.
 */
#include "tsr/restructure/TsrRestructureTable.h"

#include <algorithm>
#include <memory>
#include <random>

#include "platform/ByteIO.h"
#include "platform/CodePage.h"
#include "platform/OsFile.h"
#include "tsr/crypt/TsrCipherSelect.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/errors/TsrReasons.h"
#include "tsr/index/TTsrIndexFile.h"
#include "tsr/index/TsrIndexNames.h"
#include "tsr/index/TsrSystemIndexes.h"
#include "tsr/restructure/TsrRestructureColumns.h"
#include "tsr/restructure/TsrRestructureFiles.h"
#include "tsr/table/TTsrTableFiles.h"
#include "tsr/table/TsrHeaderWriter.h"
#include "tsr/table/TsrNames.h"
#include "tsr/writer/TTsrTableBuilder.h"

namespace traxel {

namespace {

constexpr int32_t kFlushEveryRecords = 100;
constexpr int32_t kProgressEveryRecordBelow = 200;
constexpr int32_t kProgressSteps = 100;
constexpr size_t kKeyRecordNumberBytes = 4;  // keys begin with the record number
constexpr int kTsrFirstKeyLevel = 4;          // levels that store key and constraint lists
constexpr const char* kPrimaryKeyName = "sys_Primary";

// The column names of a key: separated by ";" or ",", blanks around them
// dropped.
std::vector<std::string> SplitKeyFields(const std::string& text) {
    std::vector<std::string> out;
    std::string item;
    // The loop runs one step past the end so that the last item is stored without a closing
    // separator; the length is tested before text[i] is read. "A; B,,C " gives A, B and C, as
    // blank items are dropped.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ';' || text[i] == ',') {
            const size_t first = item.find_first_not_of(' ');
            if (first != std::string::npos) out.push_back(item.substr(first, item.find_last_not_of(' ') - first + 1));
            item.clear();
        } else {
            item += text[i];
        }
    }
    return out;
}

// Splits at commas only, so a ";" stays part of its item. Empty items take up no position: "a,,b"
// gives a and b, with b second.
std::vector<std::string> SplitComma(const std::string& text) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    size_t start = 0;
    for (;;) {
        size_t p = text.find(',', start);
        std::string item = text.substr(start, p == std::string::npos ? std::string::npos : p - start);
        while (!item.empty() && item.front() == ' ') item.erase(item.begin());
        while (!item.empty() && item.back() == ' ') item.pop_back();
        if (!item.empty()) out.push_back(item);
        if (p == std::string::npos) break;
        start = p + 1;
    }
    return out;
}

// SizeOrPrecision and Specification are read according to the type code: a size for strings, a
// precision for Float and Time, the value list of an Enum, the table name of a Link or Relation.
// What does not apply to a type keeps the default of the spec.
TTsrColumnSpec ColumnSpecOf(const TTsrRestructureField& f) {
    TTsrColumnSpec c;
    c.Name = f.Name;
    c.TypeCode = f.TypeCode;
    c.NullAllowed = (f.Flags & tsrflag::NullAllowed) != 0;
    if (f.TypeCode == tsrcode::String || f.TypeCode == tsrcode::WideString) c.Size = f.SizeOrPrecision;
    if (f.TypeCode == tsrcode::Float || f.TypeCode == tsrcode::Time) c.Precision = f.SizeOrPrecision;
    if (f.TypeCode == tsrcode::Enum) c.EnumValues = SplitComma(f.Specification);
    if (f.TypeCode == tsrcode::Link || f.TypeCode == tsrcode::Relation) c.RefTable = f.Specification;
    if (f.Flags & tsrflag::Calculated) c.CalcText = f.CalcText;
    return c;
}

// One index of the new table: its name in the header, the name its file is
// built under while the old table still exists, and its key description.
struct NewIndex {
    std::string Name;
    // Differs from Name only at levels 1 to 3, where index names are not tied to the table's base
    // name.
    std::string BuildName;
    TTsrIndexDescription Desc;
    // Null until RestructureTable creates the file, which its error path has to allow for.
    std::unique_ptr<TTsrIndexFile> File;
};

// The old table's user indexes, their parts moved to the new column
// numbers. An index over a column the new table lacks is not carried over.
void CollectUserIndexes(TfsFileSystem* fs, TTsrTableFiles& oldFiles, const std::string& oldBase,
                        const TTsrRestructureRequest& request, std::vector<NewIndex>& out) {
    const TTsrTableHeader& oh = oldFiles.Header();
    TTsrTableFilesIndexOwner owner(fs, oldFiles);
    for (const std::string& name : oh.Indexes) {
        if (IndexKindOf(name, oh.TableLevel) != tsr_index_kind::User) continue;
        TTsrIndexFile index;
        index.Attach(&owner, oldBase, name, oh.TableLevel, true);
        index.SetKind(tsr_index_kind::User);
        // An index that cannot be opened is left out of the new table; it does not stop the
        // restructuring.
        if (index.OpenForUse() != 0) {
            index.Close();
            continue;
        }
        TTsrIndexDescription d = index.Description();
        index.Close();
        if (d.Expression) continue;
        bool complete = true;
        // Column numbers count from 1 and 0 means not found. A part on old column 3 becomes 2 if
        // the second requested field has 3 as its source, and the descending bit is put back on
        // top. If several fields share the source, the last one is taken. One part without a
        // target drops the whole index.
        for (TTsrKeyPart& p : d.Parts) {
            int target = 0;
            for (size_t i = 0; i < request.Fields.size(); ++i)
                if (request.Fields[i].SourceColumn == p.ColumnNo()) target = int(i) + 1;
            if (target == 0 || p.Type == tsridx::LinkedRecordType) {
                complete = false;
                break;
            }
            p.Column = uint16_t(target | (p.Descending() ? tsridx::DescendingBit : 0));
        }
        if (!complete) continue;
        NewIndex n;
        n.Name = name;
        // Levels 1-3 name index files freely; the new file must not replace
        // the old one while the old table is still in use.
        n.BuildName = oh.TableLevel <= 3 ? ChangeFileExt(name, ".$$i") : name;
        n.Desc = d;
        out.push_back(std::move(n));
    }
}

// The new name of a column of the old table that the request renamed, or
// the name as it is.
std::string NewColumnName(const std::string& name, const TTsrTableHeader& oh, const TTsrRestructureRequest& request) {
    // With a field City fed from the old column Town, "Town" gives "City". The range test keeps
    // fields without a source from indexing the old columns. A name that matches no source, such
    // as one already new, passes unchanged.
    for (const auto& f : request.Fields)
        if (f.SourceColumn >= 1 && f.SourceColumn <= oh.ColumnCount() &&
            SameText(oh.Columns[size_t(f.SourceColumn - 1)].Name, name))
            return f.Name;
    return name;
}

// Also evens out the separators: "A, B" with B renamed to C gives "A;C".
std::string RenamedFields(const std::string& fields, const TTsrTableHeader& oh, const TTsrRestructureRequest& request) {
    std::string out;
    for (const std::string& name : SplitKeyFields(fields)) {
        if (!out.empty()) out += ';';
        out += NewColumnName(name, oh, request);
    }
    return out;
}

// Candidate keys, check constraints and foreign keys of the new table. Only
// levels 4 and 5 store them. A key keeps the kind byte it had.
void AddKeyLists(const TTsrRestructureRequest& request, const TTsrTableHeader& oh, TTsrTableHeader& h) {
    h.CandidateKeys.clear();
    h.Constraints.clear();
    h.ForeignKeys.clear();
    // Tested after the lists are cleared, so a table of a lower level ends up with empty lists.
    if (h.TableLevel < kTsrFirstKeyLevel) return;
    for (const auto& k : request.Keys) {
        TTsrCandidateKeyDef def;
        def.Name = k.Name.empty() && k.Primary ? kPrimaryKeyName : k.Name;
        def.Fields = RenamedFields(k.Fields, oh, request);
        // An unnamed old key is compared under the primary key's name, the same name an unnamed
        // primary key received just above. A key without a counterpart in the old table keeps the
        // default kind.
        for (const auto& old : oh.CandidateKeys)
            if (SameText(old.Name.empty() ? kPrimaryKeyName : old.Name, def.Name)) def.Kind = old.Kind;
        h.CandidateKeys.push_back(def);
    }
    // Taken over as the request gives them; only the key fields above are translated from old to
    // new column names.
    h.Constraints = request.Constraints;
    h.ForeignKeys = request.ForeignKeys;
}

// The indexes of the candidate keys: "sys_Primary" for the primary key,
// the key's own name otherwise. A key whose columns the new table lacks is
// refused.
void CollectKeyIndexes(const TTsrTableHeader& h, std::vector<NewIndex>& out) {
    for (const TTsrCandidateKeyDef& k : h.CandidateKeys) {
        const std::string name = k.Name.empty() ? kPrimaryKeyName : k.Name;
        bool taken = false;
        // An index already collected under this name serves the key, so this function has to run
        // after the other collectors. It also makes two keys of the same name share one index.
        for (const auto& n : out) taken |= SameText(n.Name, name);
        if (taken) continue;
        NewIndex n;
        n.Name = name;
        n.BuildName = name;
        // Refused here, before the new data file has been created, so no rows are copied in vain.
        if (!DescriptionForColumns(h, k.Fields, true, n.Desc))
            throw ETsrEngine(tsr_reason::InvalidIndexSpecification, name);
        out.push_back(std::move(n));
    }
}

// The engine's own indexes of the new table: AutoInc, display (from the
// AutoInc indication) and one per link column.
void CollectSystemIndexes(const TTsrTableHeader& h, const std::string& finalBase, const std::string& tempBase,
                          std::vector<NewIndex>& out) {
    // The names are formed from the final base name, because the header must list them as they
    // will be once the files have been exchanged.
    std::vector<std::string> names;
    if (h.HasAutoInc) names.push_back(AutoIncIndexName(finalBase, h.TableLevel));
    if (!h.AutoIncNames.empty()) names.push_back(DisplayIndexName(finalBase, h.TableLevel));
    // Link indexes are numbered from 1 in the order of the link columns in the new header, not by
    // column number.
    int link = 0;
    for (const auto& c : h.Columns)
        if (c.TypeCode == tsrcode::Link) names.push_back(LinkIndexName(finalBase, ++link, h.TableLevel));
    for (const std::string& name : names) {
        NewIndex n;
        n.Name = name;
        // The final base at the front is replaced by the temporary one: with bases "T1" and "~1",
        // "T1.abc" is built as "~1.abc". The min keeps substr from throwing on a name shorter than
        // the base.
        n.BuildName = h.TableLevel <= 3 ? tempBase + name.substr(std::min(name.size(), finalBase.size())) : name;
        if (!SystemIndexDescription(h, finalBase, name, n.Desc)) continue;
        out.push_back(std::move(n));
    }
}

// Renumbers user index parts: they were built against column numbers, which
// the new header defines; the key sizes follow the new slots.
void FitToNewColumns(const TTsrTableHeader& h, NewIndex& n) {
    // Expects parts that CollectUserIndexes has already moved to the new numbering; at() throws if
    // a number lies outside the new columns.
    for (TTsrKeyPart& p : n.Desc.Parts) {
        const TColumnDefinition& c = h.Columns.at(size_t(p.ColumnNo() - 1));
        p.Size = uint16_t(c.SlotSize);
        p.Type = c.TypeCode;
    }
    // Worked out last, when the parts have their new sizes.
    n.Desc.KeySize = uint16_t(n.Desc.ComputedKeySize());
}

// Copies the rows of the old table into the new one. It holds references only, so the files, the
// request and the index list must outlive it, and the file of each index must be created before
// Run.
class Copier {
public:
    Copier(TTsrTableFiles& oldFiles, TTsrTableFiles& newFiles, const TTsrRestructureRequest& request,
           std::vector<NewIndex>& indexes)
        : old_(oldFiles), new_(newFiles), request_(request), indexes_(indexes) {}

    void Run(const TTsrRestructureProgress& progress) {
        const int32_t total = old_.Header().RecordCount;
        // Below 200 records each one is reported. From there the step is a hundredth, rounded
        // down: 250 records give a step of 2, so about 125 reports. An empty table gets step 1,
        // which keeps the modulo below from dividing by zero.
        const int32_t step = total < kProgressEveryRecordBelow ? 1 : total / kProgressSteps;
        Report(progress, 0, total);
        int32_t written = 0;
        for (int32_t n = 1; n <= total; ++n) {
            std::vector<Variant> oldRow = old_.ReadRow(n);
            // Counts only the rows that were kept, so rejected duplicates do not bring a flush
            // nearer.
            if (WriteRow(oldRow) && ++written % kFlushEveryRecords == 0) new_.Flush();
            // The last record is left out here, as the closing report follows only after the
            // counter has been raised.
            if (n % step == 0 && n < total) Report(progress, n, total);
        }
        RaiseCounter();
        Report(progress, total, total);
    }

private:
    static void Report(const TTsrRestructureProgress& progress, int32_t done, int32_t total) {
        // Without a callback nothing can cancel. A callback that returns false stops the run by
        // exception, even at the closing report, and RestructureTable then removes the new files.
        if (progress && !progress(done, total)) throw ETsrEngine(tsr_reason::OperationCanceled, "");
    }

    std::vector<Variant> NewRow(const std::vector<Variant>& oldRow) const {
        const TTsrTableHeader& oh = old_.Header();
        // The row starts out all NULL, so a field without a source column, or with one that cannot
        // feed it, simply keeps that.
        std::vector<Variant> row(request_.Fields.size(), Variant::Null());
        for (size_t i = 0; i < request_.Fields.size(); ++i) {
            const TTsrRestructureField& f = request_.Fields[i];
            if (f.SourceColumn < 1 || f.SourceColumn > oh.ColumnCount()) continue;
            const uint8_t oldCode = oh.Columns[size_t(f.SourceColumn - 1)].TypeCode;
            // Has to come before the conversion, which would otherwise try any pair of types
            // through text.
            if (!ColumnCanFeed(f.TypeCode, oldCode)) continue;
            row[i] = ConvertColumnValue(oldRow[size_t(f.SourceColumn - 1)], oldCode, f.TypeCode);
        }
        return row;
    }

    // Whether another record already holds this key in a unique index.
    static bool Collides(NewIndex& index, const std::vector<uint8_t>& key) {
        if (!index.Desc.Unique) return false;
        std::vector<uint8_t> probe = key, found;
        // The new record's own number is blanked so that it plays no part in the search, and the
        // key that is found is then judged by its parts. The min keeps the fill inside a key
        // shorter than four bytes.
        std::fill(probe.begin(), probe.begin() + std::min(kKeyRecordNumberBytes, probe.size()), uint8_t(0));
        // A search that returns an error code or a key of another length counts as no collision.
        if (index.File->FindNearest(probe.data(), found) != 0 || found.size() != key.size()) return false;
        return index.File->Comparer().CompareParts(found.data(), key.data()) == 0;
    }

    // Appends one record with its keys; a record whose key a unique index
    // already holds is taken out again and false returned.
    bool WriteRow(const std::vector<Variant>& oldRow) {
        // The row is stored first because its keys need the record number, which is the record
        // count after appending, and are built from the bytes as stored.
        new_.AppendRow(NewRow(oldRow));
        const int32_t m = new_.Header().RecordCount;
        new_.ReadRecord(m, record_);
        std::vector<std::vector<uint8_t>> keys(indexes_.size());
        // All indexes are tested before the first insert below. A record refused by the third
        // index has therefore left no key in the first two, and taking out the record alone is
        // enough.
        for (size_t i = 0; i < indexes_.size(); ++i) {
            indexes_[i].File->BuildKey(record_.data(), m, keys[i]);
            if (Collides(indexes_[i], keys[i])) {
                new_.DeleteRecord(m);
                return false;
            }
        }
        // From here a failure is no longer a duplicate to skip but an error that ends the whole
        // run.
        for (size_t i = 0; i < indexes_.size(); ++i)
            if (indexes_[i].File->Insert(keys[i].data()) != 0)
                throw ETsrEngine(tsr_reason::CannotInsertIntoIndex, indexes_[i].Name);
        return true;
    }

    // Copied AutoInc values continue the old table's numbering.
    void RaiseCounter() {
        const TTsrTableHeader& nh = new_.Header();
        if (!nh.HasAutoInc) return;
        // AutoIncColumn counts from 0 here, unlike SourceColumn. A field without a source is a new
        // column and keeps its own numbering.
        const TTsrRestructureField& f = request_.Fields.at(size_t(nh.AutoIncColumn));
        if (f.SourceColumn < 1) return;
        const int32_t oldCounter = old_.Header().AutoIncCounter;
        // Only ever raised: with an old counter of 50, a new one of 43 becomes 50, while 60 stays.
        // Run calls this after the last row, so the counter compared is the one the copied rows
        // left.
        if (new_.Data().NextAutoInc() < oldCounter) new_.Data().SetNextAutoInc(oldCounter);
    }

    TTsrTableFiles& old_;
    TTsrTableFiles& new_;
    const TTsrRestructureRequest& request_;
    std::vector<NewIndex>& indexes_;
    std::vector<uint8_t> record_;
};

// A level outside 1 to kTsrMaxLevel means the highest one, and an empty language driver means that
// of the old table. The encryption type is carried over from the old table; the request can change
// only the password.
TTsrTableHeader NewHeader(const TTsrRestructureRequest& request, const TTsrTableHeader& oh, const std::string& tempData,
                          const std::string& password) {
    TTsrTableSpec spec;
    spec.TableName = tempData;
    spec.Level = request.TableLevel < 1 || request.TableLevel > kTsrMaxLevel ? kTsrMaxLevel : request.TableLevel;
    spec.LangDriver = request.LangDriver.empty() ? oh.LangDriver : request.LangDriver;
    spec.Capacity = request.Capacity;
    spec.Encryption = oh.EncryptionType;
    spec.Password = password;
    spec.AutoIncStart = 1;
    for (const auto& f : request.Fields) spec.Columns.push_back(ColumnSpecOf(f));
    TTsrTableHeader h = MakeTableHeader(spec);
    // The indication is what the request says, not every AutoInc column: an
    // empty one gives the table no display index.
    h.AutoIncNames.clear();
    // If several fields are AutoInc, the list of the last one stands.
    for (const auto& f : request.Fields)
        if (f.TypeCode == tsrcode::AutoInc) h.AutoIncNames = SplitComma(f.Specification);
    AddKeyLists(request, oh, h);
    return h;
}

void CreateNewTable(TTsrTableFiles& files, TTsrTableHeader header, const std::string& password) {
    TTsrTableDefinition def;
    // The header arrives by value and only this copy is moved from; the caller still needs its own
    // for the level when it names the index files.
    def.Header = std::move(header);
    def.Cipher = MakeCipherForType(def.Header.EncryptionType, password, def.Header.TableLevel);
    if (!def.Cipher) throw ETsrEngine(tsr_reason::InvalidCredentials, "");
    std::mt19937 rng(uint32_t(def.Header.RecordSize) * 2654435761u);
    Bytes bytes = WriteTableHeader(def.Header, *def.Cipher, rng);
    files.Create(std::move(def), bytes, 0);
}

// Lists the files under their building names for the clean-up. Works with a list that is only
// partly filled or whose files were not all created, since the deletion passes over absent ones.
std::vector<std::string> BuildFiles(const std::vector<NewIndex>& indexes, const std::string& tempBase, int level) {
    std::vector<std::string> out;
    for (const auto& n : indexes) out.push_back(IndexFileNameOf(tempBase, n.BuildName, level));
    return out;
}

// A table left behind by an earlier restructuring that failed: its data
// file and the index files it would have had.
void DeleteStaleTemp(TfsFileSystem* fs, const std::string& tempData, const std::string& tempBase,
                     const TTsrTableHeader& oldHeader) {
    // The names must follow the same rules as the building names: at levels 1 to 3 user indexes
    // end in ".$$i" and the engine's own take the temporary base with their old extension. The old
    // header is the only source, as the request of the failed run is not known.
    std::vector<std::string> files;
    for (const std::string& name : oldHeader.Indexes) {
        const bool user = IndexKindOf(name, oldHeader.TableLevel) == tsr_index_kind::User;
        if (oldHeader.TableLevel <= 3)
            files.push_back(user ? IndexFileNameOf(tempBase, ChangeFileExt(name, ".$$i"), oldHeader.TableLevel)
                                 : tempBase + ExtractFileExt(name));
        else
            files.push_back(IndexFileNameOf(tempBase, name, oldHeader.TableLevel));
    }
    DeleteTableFiles(fs, tempData, files);
}

}  // namespace

// The first character of the file name becomes "~", the folder stays: "dir/orders.ext" gives
// "dir/~rders.ext". Staying in the same folder lets the later exchange be a plain rename.
std::string RestructureTempName(const std::string& dataFileName) {
    const std::string dir = ExtractFileDir(dataFileName);
    const std::string file = ExtractFileName(dataFileName);
    const std::string temp = "~" + (file.empty() ? std::string() : file.substr(1));
    return dir.empty() ? temp : IncludeTrailingSlash(dir) + temp;
}

void RestructureTable(TfsFileSystem* fs, const std::string& dataFileName, const std::string& databaseFolder,
                      const std::string& oldPassword, const TTsrRestructureRequest& request,
                      const TTsrRestructureProgress& progress) {
    // An empty password in the request keeps the present one.
    const std::string password = request.Password.empty() ? oldPassword : request.Password;
    const std::string tempData = RestructureTempName(dataFileName);
    const std::string oldBase = ChangeFileExt(dataFileName, "");
    const std::string tempBase = ChangeFileExt(tempData, "");

    TTsrTableFiles oldFiles(fs, dataFileName, databaseFolder);
    oldFiles.Open(false, false, oldPassword);
    // A copy, because the names of the old index files are needed after oldFiles has been closed.
    const TTsrTableHeader oldHeader = oldFiles.Header();
    // Declared outside the try, as both the clean-up and the final exchange read the index list
    // and the header's level.
    std::vector<NewIndex> indexes;
    TTsrTableHeader newHeader;
    try {
        DeleteStaleTemp(fs, tempData, tempBase, oldHeader);
        newHeader = NewHeader(request, oldHeader, tempData, password);
        CollectUserIndexes(fs, oldFiles, oldBase, request, indexes);
        // The list holds only user indexes at this point. The two collectors that follow describe
        // their indexes from the new header directly and need no fitting.
        for (auto& n : indexes) FitToNewColumns(newHeader, n);
        CollectSystemIndexes(newHeader, oldBase, tempBase, indexes);
        CollectKeyIndexes(newHeader, indexes);
        // The header lists the final names although the files are still built under BuildName, so
        // it need not be rewritten after the exchange.
        newHeader.Indexes.clear();
        for (const auto& n : indexes) newHeader.Indexes.push_back(n.Name);

        TTsrTableFiles newFiles(fs, tempData, databaseFolder);
        CreateNewTable(newFiles, newHeader, password);
        TTsrTableFilesIndexOwner owner(fs, newFiles);
        try {
            // The indexes are created empty before the first row, since Copier enters the keys row
            // by row and looks for duplicates in them.
            for (auto& n : indexes) {
                n.File = std::make_unique<TTsrIndexFile>();
                n.File->Attach(&owner, tempBase, n.BuildName, newHeader.TableLevel, false);
                if (n.File->Create(n.Desc) != 0) throw ETsrEngine(tsr_reason::WriteIndexError, n.Name);
            }
            Copier(oldFiles, newFiles, request, indexes).Run(progress);
            // On this path the result of closing counts: an index that fails to close stops the
            // run while the old table is still complete.
            for (auto& n : indexes)
                if (n.File->Close() != 0) throw ETsrEngine(tsr_reason::CloseFileError, n.Name);
            newFiles.Close();
        } catch (...) {
            // Closed here while owner and newFiles still exist, for the index files are attached
            // to the owner. It also has to happen before the outer catch deletes the files.
            for (auto& n : indexes)
                if (n.File) n.File->Close();
            newFiles.Close();
            throw;
        }
        // Nothing may hold the old files open when they are deleted below.
        oldFiles.Close();
    } catch (...) {
        oldFiles.Close();
        // The half-built table goes; the old one was not touched.
        try {
            // A failing clean-up is swallowed so that the caller gets the exception that caused
            // it.
            DeleteTableFiles(fs, tempData, BuildFiles(indexes, tempBase, newHeader.TableLevel));
        } catch (...) {
        }
        throw;
    }
    // From here on the old files go and the new ones take their names.
    DeleteTableFiles(fs, dataFileName, IndexFilesOf(oldHeader, oldBase));
    // Comes after the deletion because the target names belonged to the old files until then. It
    // covers the data file and its companions; the indexes follow one by one.
    RenameTableFiles(fs, tempData, dataFileName);
    for (const auto& n : indexes) {
        // The level is that of the new header, which may differ from the old one, so an index file
        // can get another name than it had before.
        const std::string from = IndexFileNameOf(tempBase, n.BuildName, newHeader.TableLevel);
        const std::string to = IndexFileNameOf(oldBase, n.Name, newHeader.TableLevel);
        // Each of these files was created above, so a missing one is an error here, unlike the
        // companions, which may be absent.
        if (!fs->RenameFile(from, to)) throw ETsrEngine(tsr_reason::FileNotDeleted, from);
    }
}

}  // namespace traxel
