#pragma once
// The table list: a transacted internal file (page type 6) holding one
// 272-byte entry per table in creation order: the name as a short string in
// a 256-byte field, the `TableID` and the start pages of the table's
// definition, counters and locks files. Names compare without regard to
// letter case; the stored name keeps the case it was given.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ByteIO.h"
#include "qdr/multiuser/TQdrInternalDBTransactedAccessFile.h"
#include "qdr/errors/QdrErrors.h"

namespace traxel {

class TQdrPageManager;

struct TQdrTableListEntry {
    std::string Name;   // UTF-8
    Bytes NameField;    // the stored 256 bytes (a rename overwrites only the front)
    int32_t TableID = 0;
    int32_t DefinitionPage = -1;
    int32_t CountersPage = -1;
    int32_t LocksPage = -1;
};

class TQdrTableListFile {
public:
    static constexpr int32_t kEntrySize = 272;
    static constexpr int32_t kNameFieldSize = 256;

    explicit TQdrTableListFile(TQdrPageManager& pages);

    // Creates an empty list in the system session; returns its start page.
    int32_t CreateTableList();
    void OpenTableList(int32_t startPage);
    void CloseTableList() { file_.Close(); }
    bool IsOpen() const { return file_.IsOpen(); }
    int32_t StartPage() const { return file_.StartPageNo(); }
    // Rereads the entries from the file (through the system session).
    void LoadTableList();
    void SaveTableList();

    void AddTable(const std::string& name, int32_t tableID, int32_t definitionPage, int32_t countersPage,
                  int32_t locksPage);
    // Raises "Table '%s' not exists." when there is no such table.
    TQdrTableListEntry FindTable(const std::string& name) const;
    bool TableExists(const std::string& name) const { return IndexOf(name) >= 0; }
    void RemoveTable(const std::string& name);
    void RenameTable(const std::string& oldName, const std::string& newName);
    void GetTableNames(std::vector<std::string>& names) const;
    const std::vector<TQdrTableListEntry>& Entries() const { return entries_; }

private:
    int IndexOf(const std::string& name) const;
    int IndexOrRaise(const std::string& name, const qdrerr::TQdrError& missing) const;
    TQdrInternalDBTransactedAccessFile file_;
    std::vector<TQdrTableListEntry> entries_;
};

}  // namespace traxel
