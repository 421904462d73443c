#pragma once
// One table of a database file opened read-only as a dataset, whatever kind
// of file holds it: a Tessera database (single file or folder), a Quader DB
// file, or a table backup (client-dataset file). The command-line tools that
// read a table (export, check) use it, so they never write into the file.
#include <memory>
#include <string>

namespace traxel {

class TDataSet;

class TTableSource {
public:
    // Raises EDatabaseError for a file of no known database kind, and the
    // engine's error when the table cannot be opened. A table backup holds
    // one table; its name is not checked. password is the Tessera table
    // password (empty for none).
    TTableSource(const std::string& path, const std::string& tableName, const std::string& password = "");
    ~TTableSource();
    TTableSource(const TTableSource&) = delete;
    TTableSource& operator=(const TTableSource&) = delete;

    TDataSet& DataSet();
    // "tsrd", "qdr" or "cds".
    const std::string& Kind() const { return kind_; }

    // The kind of database a path holds: "tsrd" for a Tessera file or a
    // folder of table files, "qdr", "cds", or empty.
    static std::string KindOf(const std::string& path);

private:
    struct Engine;
    std::string kind_;
    std::unique_ptr<Engine> engine_;
};

}  // namespace traxel
