#pragma once
// The files of one table taken together: the data file, and the memo and
// BLOB files when the table has such columns. Gives the column values of a
// record with memo texts and BLOB data resolved, and writes records whose
// memo and BLOB values it stores first. The dataset layer and the table
// builder sit on it.
#include <memory>
#include <string>
#include <vector>

#include "tsr/table/TTsrBlobFile.h"
#include "tsr/table/TTsrDataFile.h"
#include "tsr/table/TTsrMemoFile.h"

namespace traxel {

class TTsrTableFiles {
public:
    // dataFileName: the data file's name in the file system ("Kunden.dat");
    // databaseFolder: the folder against which linked BLOB names resolve.
    TTsrTableFiles(TfsFileSystem* fileSystem, std::string dataFileName, std::string databaseFolder = "");
    ~TTsrTableFiles();

    // Opens the data file, then the memo and BLOB files the columns need.
    // With repairMode a memo or BLOB file that fails to open is left out.
    void Open(bool readOnly, bool exclusive, const std::string& password, bool repairMode = false);
    // Creates the files of a new table from a written header.
    void Create(TTsrTableDefinition definition, const Bytes& headerBytes, int32_t blobBlockSize);
    void Close();
    void Flush();

    TTsrDataFile1& Data() { return *data_; }
    TTsrMemoFile* Memo() { return memo_.get(); }
    TTsrBlobFile* Blob() { return blob_.get(); }
    const TTsrTableHeader& Header() const { return data_->Header(); }

    // Reads record n (1-based) into the buffer; raises ETsrEngine 2 on a
    // read error or a number outside 1 .. count (19).
    void ReadRecord(int32_t n, std::vector<uint8_t>& record);
    // Reads the `count` records from record `first` on into block, one after
    // the other; raises as ReadRecord does (19 for a run that leaves 1 ..
    // count).
    void ReadRecords(int32_t first, int32_t count, std::vector<uint8_t>& block);
    // The value of column `index` as the dataset offers it: memo and wide
    // memo as text, BLOB as the column data (linked files resolved), the
    // enumeration as its text; everything else as DecodeValue gives it.
    Variant FieldValue(int index, const uint8_t* record);
    // All column values of record n.
    std::vector<Variant> ReadRow(int32_t n);

    // Builds a record from values (one per column): memo texts and BLOB data
    // are written to their files first; an empty AutoInc value takes the
    // counter. rawBlob lists columns whose Bytes are stored as they are
    // (the 16-bit word included), for linked or hand-made BLOB values.
    // Deletes record n the way the table keeps its array dense: the memo and
    // BLOB data of record n are freed, the last record moves into its place
    // (its memo and BLOB references with it), and the count drops by one.
    // When the deleted record held AutoInc value a and the counter is a + 1,
    // the counter steps back to a. Index entries are the index layer's.
    // Raises ETsrEngine 19 for a number outside 1 .. count.
    void DeleteRecord(int32_t n);

    std::vector<uint8_t> MakeRecord(const std::vector<Variant>& values, const std::vector<bool>& rawBlob = {});
    void AppendRow(const std::vector<Variant>& values, const std::vector<bool>& rawBlob = {});

private:
    void OpenCompanion(std::unique_ptr<TTsrBlockedBinaryFile> file, bool readOnly, bool exclusive, bool repairMode);
    int32_t StoreBlobColumn(const TColumnDefinition& c, const Variant& v, bool raw);
    int32_t TakeAutoInc(const Variant& v);

    TfsFileSystem* fileSystem_;
    std::string dataFileName_;
    std::string databaseFolder_;
    std::unique_ptr<TTsrDataFile1> data_;
    std::unique_ptr<TTsrMemoFile> memo_;
    std::unique_ptr<TTsrBlobFile> blob_;
    // Opened in repair mode without its memo or BLOB file: those values
    // cannot be read and come out as NULL (a repair copies the rest).
    bool withoutMissingFiles_ = false;
};

}  // namespace traxel
