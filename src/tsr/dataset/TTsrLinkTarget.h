#pragma once
// Display texts of link columns. A link stores the record id (the AutoInc
// value) of a record in the referenced table; the dataset shows that
// record's display columns (the referenced table's AutoInc indication, the
// key of its display index) as text joined by ", ". A referenced table that
// cannot be opened, has no display columns, or lacks the record, shows the
// id as "(id)".
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "tsr/dataset/TTsrTableLockUse.h"
#include "tsr/table/TTsrTableFiles.h"

namespace traxel {

class TTsrDatabase;

class TTsrLinkTarget {
public:
    // Opens the referenced table `tableName` of the database read-only,
    // registered in its lock file unless the database is exclusive. Open
    // failures leave the target unresolved rather than failing the table.
    TTsrLinkTarget(TTsrDatabase& db, const std::string& tableName, const std::string& password);
    // A table that links to itself: reads through the table's own files.
    TTsrLinkTarget(TTsrTableFiles& own, TTsrTableLockUse* ownLock);
    ~TTsrLinkTarget();
    TTsrLinkTarget(const TTsrLinkTarget&) = delete;
    TTsrLinkTarget& operator=(const TTsrLinkTarget&) = delete;

    // The display text of record id `id` (> 0).
    std::string Text(int32_t id);
    // Another connection changed the table: ids are looked up afresh.
    void Forget();

private:
    void FindDisplayColumns();
    void IndexIds();

    std::unique_ptr<TTsrTableFiles> ownedFiles_;
    std::unique_ptr<TTsrTableLockUse> ownedLock_;
    TTsrTableFiles* files_ = nullptr;
    TTsrTableLockUse* lock_ = nullptr;
    std::vector<int> displayColumns_;
    std::unordered_map<int32_t, int32_t> recordOfId_;
    bool indexed_ = false;
    std::vector<uint8_t> record_;
};

// The text a display column contributes: its value as text without
// trailing blanks, texts cut to the column's declared length.
std::string LinkPartText(const TColumnDefinition& column, const Variant& value);

}  // namespace traxel
