#pragma once
// An in-memory table built from field definitions, with its own file
// format (see ClientDataSetFile.h). Records keep their insertion order;
// Insert places a record before the current one, Append at the end.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/TDataSet.h"

namespace traxel {

class TClientDataSet : public TDataSet {
public:
    TClientDataSet() = default;
    std::string ClassName() const override { return "TClientDataSet"; }

    // Makes an empty table from FieldDefs and opens it.
    void CreateDataSet();
    // Removes every record (the structure stays).
    void EmptyDataSet();
    bool ReadOnly = false;
    bool CanModify() const override { return Active() && !ReadOnly; }

    // Writes every record (unfiltered) with the structure; reads it back,
    // replacing structure and records, and opens the dataset. Errors are
    // EInOutError (file) or EDatabaseError (not a client dataset file).
    void SaveToFile(const std::string& path);
    void LoadFromFile(const std::string& path);

    int RecNo() override;
    void SetRecNo(int recNo) override;

    // Direct access for the file format and for tests.
    using Row = std::vector<Variant>;
    const std::vector<Row>& Rows() const { return rows_; }

protected:
    void InternalOpen() override;
    void InternalClose() override;
    void InternalFirst() override { cursor_ = -1; }
    void InternalLast() override { cursor_ = int64_t(rows_.size()); }
    bool InternalGetRecord(TGetMode mode) override;
    bool GetFieldData(int index, Variant& value) override;
    void InternalPost() override;
    void InternalDelete() override;
    std::string InternalGetBookmark() override;
    bool InternalGotoBookmark(const std::string& bookmark) override;
    int InternalRecordCount() override { return int(rows_.size()); }
    bool InternalGotoRecNo(int recNo) override;

private:
    friend class ClientDataSetFile;
    std::vector<Row> rows_;
    std::vector<uint64_t> ids_;  // stable identity of each row, for bookmarks
    bool idsAscending_ = true;   // no row was inserted before another
    uint64_t nextId_ = 1;
    int64_t cursor_ = -1;
    bool created_ = false;
};

}  // namespace traxel
