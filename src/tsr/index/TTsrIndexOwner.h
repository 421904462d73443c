#pragma once
// What an index needs from its table: the file system its files live in,
// the table definition (columns, level), the records for a rebuild, the
// access bracket around every index operation, and the values that only
// the table can work out (the linked record number of a type-25 part and
// the value of an expression key).
#include <cstdint>
#include <string>
#include <vector>

#include "tsr/fs/TfsFileSystem.h"
#include "tsr/index/TTsrIndexDescription.h"
#include "tsr/table/TTsrTableDefinition.h"

namespace traxel {

class TTsrKeyCollation;
class TTsrTableFiles;

class TTsrIndexOwner {
public:
    virtual ~TTsrIndexOwner() = default;

    virtual TfsFileSystem* IndexFileSystem() = 0;
    virtual const TTsrTableHeader& IndexTableHeader() = 0;

    // Shared access for reads, exclusive for inserts and deletes.
    virtual void BeginAccess(bool /*exclusive*/) {}
    virtual void EndAccess() {}

    virtual int32_t IndexRecordCount() = 0;
    // Reads record n (1-based) into `record`: 0, or -2 on a read error.
    virtual int ReadIndexRecord(int32_t n, std::vector<uint8_t>& record) = 0;

    // The record number of the record that column `column` (0-based) links
    // to, through the linked table's AutoInc index; the linked table's
    // record count + 1 when it cannot be found. Without a linked table: 0.
    virtual int32_t LinkedRecordNumber(int /*column*/, const uint8_t* /*record*/) { return 0; }
    // Writes the value of an expression key in the part's type into `out`
    // (part.Size bytes, zeroed). False when the table cannot evaluate it:
    // the key part then stays zero.
    virtual bool EvaluateKeyExpression(const std::string& /*expression*/, const TTsrKeyPart& /*part*/,
                                       const uint8_t* /*record*/, uint8_t* /*out*/) {
        return false;
    }
    // The session's string order (nullptr: the built-in key collation).
    virtual const TTsrKeyCollation* KeyCollation() { return nullptr; }
    // The key description of one of the engine's own indexes (kinds 3 and
    // 4), needed to rebuild it when its file is missing. The default derives
    // it from the table definition (SystemIndexDescription).
    virtual bool OwnIndexDescription(const std::string& tableName, const std::string& indexName,
                                     TTsrIndexDescription& d);
};

// The owner over a table's open files, for the table builder, tests and the
// restructuring: no access bracket, no linked tables, no expressions.
class TTsrTableFilesIndexOwner : public TTsrIndexOwner {
public:
    TTsrTableFilesIndexOwner(TfsFileSystem* fileSystem, TTsrTableFiles& files)
        : fileSystem_(fileSystem), files_(files) {}

    TfsFileSystem* IndexFileSystem() override { return fileSystem_; }
    const TTsrTableHeader& IndexTableHeader() override;
    int32_t IndexRecordCount() override;
    int ReadIndexRecord(int32_t n, std::vector<uint8_t>& record) override;

private:
    TfsFileSystem* fileSystem_;
    TTsrTableFiles& files_;
};

}  // namespace traxel
