/*
 * Keeps an in-memory list of kinds and start pages, and moves it as a whole to and from one
 * internal file through the system session. Added entries reach the file only when SaveDirectory
 * runs, and a load replaces whatever the list held.
 */
#include "qdr/catalog/TQdrSystemDirectory.h"

#include "qdr/errors/EQdrException.h"
#include "qdr/file/QdrPageFormat.h"
#include "qdr/file/TQdrPageManager.h"

namespace traxel {

TQdrSystemDirectory::TQdrSystemDirectory(TQdrPageManager& pages) : file_(pages, ptFileSystemDirectory) {}

void TQdrSystemDirectory::CreateDirectory() {
    int32_t start = file_.Create(kSystemSession);
    if (start != kSystemDirectoryPageNo)
        throw EQdrException(qdrerr::kSystemDirectoryPage, {kSystemDirectoryPageNo, start});
    entries_.clear();
}

void TQdrSystemDirectory::LoadDirectory() {
    // A repeated load reuses the open file but reads its content again.
    if (!file_.IsOpen()) file_.Open(kSystemDirectoryPageNo);
    Bytes content = file_.ReadAll(kSystemSession);
    entries_.clear();
    ByteReader r(content);
    // Trailing bytes too few for an entry are ignored: 12 bytes give two entries and leave 2
    // unread.
    while (r.Remaining() >= size_t(kEntrySize)) {
        auto kind = TQdrDirectoryEntryKind(r.U8());
        int32_t start = r.I32();
        entries_.push_back({kind, start});
    }
}

void TQdrSystemDirectory::SaveDirectory() {
    ByteWriter w;
    for (const TQdrDirectoryEntry& e : entries_) {
        w.U8(uint8_t(e.Kind));
        w.I32(e.StartPage);
    }
    file_.WriteFile(kSystemSession, w.Buffer().data(), 0, 0, int32_t(w.Size()));
}

void TQdrSystemDirectory::AddEntry(TQdrDirectoryEntryKind kind, int32_t startPage) {
    entries_.push_back({kind, startPage});
}

int32_t TQdrSystemDirectory::FindEntry(TQdrDirectoryEntryKind kind) const {
    for (const TQdrDirectoryEntry& e : entries_)
        if (e.Kind == kind) return e.StartPage;
    return -1;
}

}  // namespace traxel
