#pragma once
// The file of records the conversion could not store: beside the target,
// named target + ".abgelehnt.csv", so no rejected record is lost silently.
// Windows-1252, ";"-separated, a heading line; one line per record with the
// table, the record's number in the source, the error text, and then the
// record's values (FieldDisplayText) as "Feld=Wert" pairs in field order,
// because the tables of one file differ in their fields. A value holding
// ";", a double quote or a line break is enclosed in double quotes (inner
// quotes doubled), so a spreadsheet reads every line back into its columns.
//
// The file is created only when the first rejected record comes; a file of
// that name left by an earlier run is continued, never replaced.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "datautil/TCopyObserver.h"

namespace traxel {

class TDataSet;
class OsFile;

class TRejectedRecords {
public:
    // targetFile: the new database file the records were meant for.
    explicit TRejectedRecords(const std::string& targetFile);
    ~TRejectedRecords();
    TRejectedRecords(const TRejectedRecords&) = delete;
    TRejectedRecords& operator=(const TRejectedRecords&) = delete;

    // The file name (whether or not it was created).
    const std::string& Path() const { return path_; }
    // Records written by this object.
    int Count() const { return count_; }

    // Writes the current record of source. recordNo counts from 1 in the
    // source's natural order. Raises EInOutError when the file cannot be
    // written (a full disk must not hide a rejected record).
    void Add(const std::string& table, int64_t recordNo, const std::string& errorText, TDataSet& source);
    // The same with the values already rendered as "Feld=Wert" texts.
    void AddLine(const std::string& table, int64_t recordNo, const std::string& errorText,
                 const std::vector<std::string>& values);
    // Flushes to disk and closes; a later Add opens the file again.
    void Close();

    // The heading line (UTF-8, without line end).
    static std::string Heading();

private:
    void Write(const std::string& utf8Line);

    std::string path_;
    std::unique_ptr<OsFile> file_;
    uint64_t end_ = 0;
    int count_ = 0;
};

// Writes every record the table copy rejects into the file. Install it with
// SetCopyObserver for the whole conversion; the conversion's own watcher of
// each table hands the notices on to it. The table name is the source
// dataset's table name.
class TRejectedRecordsObserver : public TCopyObserver {
public:
    explicit TRejectedRecordsObserver(TRejectedRecords& file) : file_(file) {}
    void RecordRejected(TDataSet& source, int recordNo, const std::string& errorText) override;

    // The table name of a Tessera or Quader DB table; else the dataset's name.
    static std::string TableNameOf(TDataSet& dataSet);

private:
    TRejectedRecords& file_;
};

}  // namespace traxel
