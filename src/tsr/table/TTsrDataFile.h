#pragma once
// The data file of a table: the header, then the records as a dense array
// of fixed-size records. Record n (1-based) lies at DataStart + (n - 1) ×
// record size and is enciphered on its own. Records 1 .. count are all
// live; deleting moves the last record into the gap.
#include <memory>
#include <string>

#include "platform/Variant.h"
#include "tsr/pages/TTsrClientStorage.h"
#include "tsr/table/TTsrRecordDecoder.h"
#include "tsr/table/TTsrStorageBytes.h"
#include "tsr/table/TTsrTableDefinition.h"

namespace traxel {

// "No record" answer of FirstRecord / NextRecord / PriorRecord.
inline constexpr int32_t kTsrNoRecord = -19;
inline constexpr int32_t kTsrNoAutoInc = int32_t(0x80000000u);

// A file of a table (data, memo or BLOB file) over its own client storage.
class TTsrTableFile {
public:
    TTsrTableFile(TfsFileSystem* fileSystem, std::string fileName);
    virtual ~TTsrTableFile();
    TTsrTableFile(const TTsrTableFile&) = delete;
    TTsrTableFile& operator=(const TTsrTableFile&) = delete;

    const std::string& FileName() const { return fileName_; }
    TfsFileSystem* FileSystem() const { return fileSystem_; }
    bool IsOpen() const { return storage_.IsOpen(); }
    bool ReadOnly() const { return readOnly_; }
    TTsrClientStorage& Storage() { return storage_; }

protected:
    // Opens the storage; page-cache failures become reasons 115 (access
    // denied), 37 (not found) and 1 (any other).
    void OpenStorage(bool readOnly, bool exclusive);
    void CreateStorage();
    void CloseStorage();

    TfsFileSystem* fileSystem_;
    std::string fileName_;
    TTsrClientStorage storage_;
    TTsrStorageBytes bytes_;
    bool readOnly_ = false;
};

class TTsrDataFile : public TTsrTableFile {
public:
    using TTsrTableFile::TTsrTableFile;
};

class TTsrDataFile1 : public TTsrDataFile {
public:
    using TTsrDataFile::TTsrDataFile;
    ~TTsrDataFile1() override;

    // Opens the file and reads the definition with the supplied password:
    // the record count is clamped to what the file holds (and written back
    // when the file is writable), and in levels 1-4 the first record must
    // be plausible. Raises ETsrEngine; the file is closed again on failure.
    void Open(bool readOnly, bool exclusive, const std::string& password);
    // Creates a new data file holding `headerBytes` and takes the definition
    // and cipher as its own (used by the table builder).
    void Create(TTsrTableDefinition definition, const Bytes& headerBytes);
    void Close();

    const TTsrTableHeader& Header() const { return def_.Header; }
    const TTsrEncryption& Cipher() const { return *def_.Cipher; }
    int Level() const { return def_.Header.TableLevel; }
    int RecordSize() const { return def_.Header.RecordSize; }
    const TColumnDefinition& Column(int index) const { return def_.Header.Columns[size_t(index)]; }
    int ColumnCount() const { return def_.Header.ColumnCount(); }

    int32_t RecordCount() const { return def_.Header.RecordCount; }
    int32_t FirstRecord() const { return RecordCount() > 0 ? 1 : kTsrNoRecord; }
    int32_t NextRecord(int32_t n) const { return n < RecordCount() ? n + 1 : kTsrNoRecord; }
    int32_t PriorRecord(int32_t n) const { return n >= 2 ? n - 1 : kTsrNoRecord; }

    // Reads and deciphers record n into buffer (RecordSize bytes): 0, or -2
    // on a read error.
    int ReadRecord(int32_t n, uint8_t* buffer);
    // Reads and deciphers the `count` records from record `first` on into
    // buffer (count × RecordSize bytes) in one pass over their pages: 0, or
    // -2 on a read error or a run outside 1 .. RecordCount.
    int ReadRecords(int32_t first, int32_t count, uint8_t* buffer);
    // The deciphered bytes of record n (RecordSize long): in place in the
    // page cache when the table is not enciphered and the record lies on one
    // page, otherwise read into `scratch` (RecordSize bytes). Valid until the
    // next read of this file; nullptr on a read error. Saves the copy of
    // every record when a whole table is read.
    const uint8_t* RecordBytes(int32_t n, uint8_t* scratch) {
        if (plainRecords_ && n >= 1)
            if (const uint8_t* p = bytes_.PeekAt(RecordOffset(n), size_t(RecordSize()))) return p;
        return RecordBytesCopied(n, scratch);
    }
    // Enciphers a copy and writes it at record n: 0, or -3 on an error.
    int WriteRecord(int32_t n, const uint8_t* buffer);
    int AppendRecord(const uint8_t* buffer);
    int RemoveLastRecord();
    int Clear();

    // The AutoInc column's value, or kTsrNoAutoInc with *result -1 when the
    // table has none.
    int32_t AutoIncValue(const uint8_t* record, int* result = nullptr) const;
    void SetAutoIncValue(uint8_t* record, int32_t value) const;
    int32_t NextAutoInc() const { return def_.Header.AutoIncCounter; }
    void SetNextAutoInc(int32_t value);

    // Column `index` (0-based) of a record buffer.
    Variant DecodeValue(int index, const uint8_t* record) const;
    // The same into a value the caller keeps from record to record.
    void DecodeValueInto(int index, const uint8_t* record, TTsrValue& out) const {
        decoder_.Decode(index, record, out);
    }
    void DecodeValueInto(int index, const uint8_t* record, Variant& out) const { decoder_.Decode(index, record, out); }
    const TTsrRecordDecoder& Decoder() const { return decoder_; }
    void EncodeValue(int index, const Variant& value, uint8_t* record) const;

    // Whether record 1 decodes to sane values (levels 1-4; true without
    // records and in level 5).
    bool RecordPlausible();

    // Writes the cached pages back; a failure raises reason 3.
    void Flush();

private:
    uint64_t RecordOffset(int32_t n) const {
        return def_.Header.DataStart + uint64_t(n - 1) * uint64_t(def_.Header.RecordSize);
    }
    // RecordBytes where the record is enciphered, crosses a page or its
    // page is not held yet.
    const uint8_t* RecordBytesCopied(int32_t n, uint8_t* scratch);
    void StoreRecordCount(int32_t count);
    void SetFileLength();
    void ClampRecordCount();
    // The decoder and the in-place choice for the definition just taken.
    void PrepareRecordAccess();
    bool ReadCompanion(const std::string& ext, Bytes& out);

    TTsrTableDefinition def_;
    TTsrRecordDecoder decoder_;  // the columns of def_, prepared for decoding
    bool plainRecords_ = false;  // not enciphered: records can be read in place
};

}  // namespace traxel
