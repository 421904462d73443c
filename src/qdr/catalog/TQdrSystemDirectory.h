#pragma once
// The system directory: a transacted internal file (page type 4) that
// always starts at page 2 and points to the other catalogue files. Its
// content is an array of 5-byte entries {uint8 kind, int32 start page}.
#include <cstdint>
#include <vector>

#include "qdr/multiuser/TQdrInternalDBTransactedAccessFile.h"

namespace traxel {

class TQdrPageManager;

enum class TQdrDirectoryEntryKind : uint8_t { TableList = 1, ActiveSessions = 2 };

struct TQdrDirectoryEntry {
    TQdrDirectoryEntryKind Kind;
    int32_t StartPage;
};

class TQdrSystemDirectory {
public:
    static constexpr int32_t kSystemDirectoryPageNo = 2;
    static constexpr int32_t kEntrySize = 5;

    explicit TQdrSystemDirectory(TQdrPageManager& pages);

    // Creates the directory file in the system session; it must get page 2.
    void CreateDirectory();
    void LoadDirectory();
    void SaveDirectory();
    void AddEntry(TQdrDirectoryEntryKind kind, int32_t startPage);
    // Start page of the first entry of the kind; -1 when there is none.
    int32_t FindEntry(TQdrDirectoryEntryKind kind) const;
    const std::vector<TQdrDirectoryEntry>& Entries() const { return entries_; }

private:
    TQdrInternalDBTransactedAccessFile file_;
    std::vector<TQdrDirectoryEntry> entries_;
};

}  // namespace traxel
