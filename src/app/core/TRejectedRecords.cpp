/*
 * Appends each record that a table copy rejects to a CSV file next to the target. The observer
 * passes the source dataset to Add, which renders its current record; AddLine joins the columns,
 * and Write opens the file when needed and appends at end_. Close may come at any time, since the
 * next Write reopens the file and continues after its last line.
 */
#include "app/core/TRejectedRecords.h"

#include <cerrno>

#include "datautil/FieldValues.h"
#include "platform/CodePage.h"
#include "platform/TDataSet.h"
#include "platform/TField.h"
#include "platform/OsFile.h"
#include "qdr/dataset/TQdrTable.h"
#include "tsr/dataset/TTsrTable.h"
#include "util/Escaping.h"

namespace traxel {

namespace {

constexpr char kSuffix[] = ".abgelehnt.csv";
constexpr char kSeparator = ';';
constexpr char kLineEnd[] = "\r\n";

}  // namespace

TRejectedRecords::TRejectedRecords(const std::string& targetFile) : path_(targetFile + kSuffix) {}

TRejectedRecords::~TRejectedRecords() {
    try {
        Close();
    } catch (...) {
        // The lines were written already; a failing final sync cannot be
        // reported from a destructor.
    }
}

std::string TRejectedRecords::Heading() { return "Tabelle;Datensatz;Fehler;Werte"; }

void TRejectedRecords::Add(const std::string& table, int64_t recordNo, const std::string& errorText,
                           TDataSet& source) {
    std::vector<std::string> values;
    values.reserve(size_t(source.FieldCount()));
    for (int i = 0; i < source.FieldCount(); ++i) {
        const std::string& name = source.Fields(i).FieldName();
        values.push_back(name + "=" + FieldDisplayText(source, name));
    }
    AddLine(table, recordNo, errorText, values);
}

void TRejectedRecords::AddLine(const std::string& table, int64_t recordNo, const std::string& errorText,
                               const std::vector<std::string>& values) {
    std::string line = CsvField(table, kSeparator) + kSeparator + std::to_string(recordNo) + kSeparator +
                       CsvField(errorText, kSeparator);
    // The whole "Feld=Wert" pair is passed as one column, so quoting encloses the name along with
    // the value.
    for (const std::string& v : values) line += kSeparator + CsvField(v, kSeparator);
    Write(line);
    // Reached only when Write did not throw, so a line that failed is not counted.
    ++count_;
}

void TRejectedRecords::Write(const std::string& utf8Line) {
    if (!file_) {
        // Created on the first record. A file of an earlier run goes aside
        // first; a file this object made (and closed) is continued.
        auto file = std::make_unique<OsFile>();
        if (!started_) {
            if (FileExists(path_)) MoveEarlierFileAside();
            file->Open(path_, OpenMode::CreateNew);
            started_ = true;
        } else {
            file->Open(path_, OpenMode::ReadWrite);
        }
        end_ = file->Size();
        file_ = std::move(file);
        // file_ and end_ must be set before this nested call: it then skips the opening branch,
        // writes the heading at offset 0 and moves end_ on for the record's line.
        if (end_ == 0) Write(Heading());
    }
    const std::string bytes = Utf8ToCp1252(utf8Line) + kLineEnd;
    file_->WriteAt(end_, bytes.data(), bytes.size());
    // Advanced only after the write, so if WriteAt throws, the next line starts at the same
    // offset.
    end_ += bytes.size();
}

void TRejectedRecords::MoveEarlierFileAside() {
    // Cuts the four characters of ".csv" so the number goes before the extension:
    // "x.abgelehnt.csv" becomes "x.abgelehnt.1.csv", then ".2.csv" if that is taken.
    const std::string stem = path_.substr(0, path_.size() - (sizeof(".csv") - 1));
    for (int n = 1; n < 10000; ++n) {
        const std::string aside = stem + "." + std::to_string(n) + ".csv";
        int error = 0;
        if (RenameNoReplace(path_, aside, &error)) {
            movedAside_ = aside;
            return;
        }
        // Only a taken name leads to the next number; another error would recur with each name, so
        // it is raised at once.
        if (error != EEXIST) throw EInOutError("Cannot move aside " + path_, error);
    }
    throw EInOutError("Cannot move aside " + path_, EEXIST);
}

void TRejectedRecords::Close() {
    if (!file_) return;
    // Taking the file out of the member first leaves file_ null even if Sync throws, so the
    // destructor does not try again and a later Write reopens.
    std::unique_ptr<OsFile> file = std::move(file_);
    file->Sync();
    file->Close();
}

std::string TRejectedRecordsObserver::TableNameOf(TDataSet& dataSet) {
    if (auto* t = dynamic_cast<TTsrTable*>(&dataSet)) return t->TableName;
    if (auto* q = dynamic_cast<TQdrTable*>(&dataSet)) return q->TableName();
    return dataSet.Name;
}

void TRejectedRecordsObserver::RecordRejected(TDataSet& source, int recordNo, const std::string& errorText) {
    file_.Add(TableNameOf(source), recordNo, errorText, source);
}

}  // namespace traxel
