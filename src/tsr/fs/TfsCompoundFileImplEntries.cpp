// Directory entries of a compound container: path resolution, creating,
// deleting and renaming entries, and the directory search.
#include <algorithm>

#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/fs/TfsCompoundFileImpl.h"

namespace traxel {

using namespace compound;

namespace {
bool IsDelimiter(char c) { return c == '\\' || c == '/'; }

// "\a\b\c.dat" -> {"a", "b", "c.dat"}; the last part is the name, empty when
// the path ends in a delimiter.
struct SplitPath {
    std::vector<std::string> Dirs;
    std::string Name;
    std::string DirText;  // the directory part, for comparisons and searches
};

// Cuts at the last delimiter, then splits what lies before it: "\a\b\c.dat" gives DirText "\a\b",
// Dirs {a, b} and Name "c.dat". Leading and doubled delimiters add no part, and a path without a
// delimiter has no Dirs, which means the root.
SplitPath Split(const std::string& path) {
    SplitPath out;
    size_t cut = path.find_last_of("\\/");
    out.Name = cut == std::string::npos ? path : path.substr(cut + 1);
    out.DirText = cut == std::string::npos ? "" : path.substr(0, cut);
    std::string part;
    for (char c : out.DirText) {
        if (IsDelimiter(c)) {
            if (!part.empty()) out.Dirs.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    // The last directory has no delimiter after it inside DirText, so the loop leaves it in part.
    if (!part.empty()) out.Dirs.push_back(part);
    return out;
}

void CheckName(const std::string& path, const SplitPath& p) {
    if (p.Name.empty()) throw EInOutError("\"" + path + "\" is an invalid directory name", EINVAL);
}

// Modification time as a DOS date-time (date high word, time low word).
// The stored time comes from the file: a damaged entry may hold any double,
// so only the days a DOS date can hold are decoded.
uint32_t DosDateTime(TDateTime t) {
    static const TDateTime kDosEnd = EncodeDate(2108, 1, 1);
    // Written as negated comparisons so that a NaN, for which both comparisons are false, is
    // refused too.
    if (!(t > 0) || !(t < kDosEnd)) return 0;
    int y, mo, d, h, mi, s, ms;
    DecodeDate(t, y, mo, d);
    DecodeTime(t, h, mi, s, ms);
    // Days before 1980 pass the check above but would make the year field negative.
    if (y < 1980 || y > 2107) return 0;
    // The year counts from 1980 in the top bits and the seconds are halved: 2000-03-15 10:30:20
    // gives date 0x286F and time 0x53CA, so the result is 0x286F53CA.
    uint32_t date = uint32_t(((y - 1980) << 9) | (mo << 5) | d);
    uint32_t time = uint32_t((h << 11) | (mi << 5) | (s / 2));
    return (date << 16) | time;
}
}  // namespace

// Parent and entry index together identify an object, so clients that open one file share a single
// TfsVirtualFile, with one size and one RefCount.
TfsVirtualFile* TfsCompoundFileImpl::FindOpenObject(TfsVirtualFile* parent, int index) {
    for (auto& f : files_)
        if (f->Parent() == parent && f->EntryIndex() == index) return f.get();
    return nullptr;
}

// A newly built object is returned at RefCount 0, which lets PruneClosedFiles free it; a caller
// that hands it to a client must raise the count itself.
TfsVirtualFile* TfsCompoundFileImpl::OpenChild(TfsVirtualFile* dir, int index) {
    if (TfsVirtualFile* f = FindOpenObject(dir, index)) return f;
    TfsDirEntry e = dir->ReadEntry(index);
    auto f = std::make_unique<TfsVirtualFile>(*this, dir, index, e.FirstPage, e.Size, e.IsDirectory());
    f->SetName(e.Name);
    ++dir->ChildCount;
    // The vector owns the objects through unique_ptr, so its growth moves only the pointers, and
    // raw TfsVirtualFile pointers held elsewhere stay valid.
    files_.push_back(std::move(f));
    return files_.back().get();
}

void TfsCompoundFileImpl::ReleaseObject(TfsVirtualFile* file) {
    auto it = std::find_if(files_.begin(), files_.end(), [&](auto& p) { return p.get() == file; });
    if (it == files_.end()) return;
    // Must come before the erase, which destroys the object that knows its parent.
    if (file->Parent()) --file->Parent()->ChildCount;
    files_.erase(it);
}

void TfsCompoundFileImpl::PruneClosedFiles() {
    // Deepest first, so that a directory whose last child goes can go too.
    for (bool again = true; again;) {
        again = false;
        // Children are appended after their parent, so walking backwards meets them first; it also
        // keeps the remaining indexes valid when ReleaseObject erases element i.
        for (size_t i = files_.size(); i-- > 0;) {
            TfsVirtualFile* f = files_[i].get();
            if (f->RefCount == 0 && f->ChildCount == 0 && !f->HasDirtyBuffers()) {
                ReleaseObject(f);
                again = true;
            }
        }
    }
}

TfsVirtualFile* TfsCompoundFileImpl::ResolveDirectory(const std::string& dirPath, int& error) {
    // The added delimiter makes Split count the whole text as directories; without it "a\b" would
    // yield only a, with b as the name. An empty path leaves Dirs empty and returns the root.
    SplitPath p = Split(dirPath + "\\");
    TfsVirtualFile* dir = root_.get();
    for (const std::string& part : p.Dirs) {
        int index = dir->FindEntry(part, 0);
        if (index < 0 || !dir->ReadEntry(index).IsDirectory()) {
            error = fs_error::PathNotFound;
            return nullptr;
        }
        dir = OpenChild(dir, index);
    }
    return dir;
}

TfsVirtualFile* TfsCompoundFileImpl::OpenFile(const std::string& path, int& error) {
    SplitPath p = Split(path);
    if (p.Name.empty()) {
        error = fs_error::FileNotFound;
        return nullptr;
    }
    TfsVirtualFile* dir = ResolveDirectory(p.DirText, error);
    if (!dir) {
        // Replaces the PathNotFound set by ResolveDirectory: opening reports a missing folder like
        // a missing file.
        error = fs_error::FileNotFound;
        return nullptr;
    }
    int index = dir->FindEntry(p.Name, 0);
    if (index < 0 || dir->ReadEntry(index).IsDirectory()) {
        error = fs_error::FileNotFound;
        return nullptr;
    }
    TfsVirtualFile* f = OpenChild(dir, index);
    ++f->RefCount;
    return f;
}

TfsVirtualFile* TfsCompoundFileImpl::CreateFile(const std::string& path, int& error) {
    SplitPath p = Split(path);
    CheckName(path, p);
    TfsVirtualFile* dir = ResolveDirectory(p.DirText, error);
    if (!dir) return nullptr;
    int index = dir->FindEntry(p.Name, 0);
    if (index >= 0) {
        if (dir->ReadEntry(index).IsDirectory()) {
            error = fs_error::AccessDenied;
            return nullptr;
        }
        // An existing file that nobody has open is emptied and keeps its entry; one that a client
        // holds open, even this one, is refused.
        TfsVirtualFile* existing = OpenChild(dir, index);
        if (existing->RefCount > 0) {
            error = fs_error::SharingViolation;
            return nullptr;
        }
        existing->Resize(0);
        ++existing->RefCount;
        return existing;
    }
    // The first unused entry is reused; otherwise the entry is appended.
    index = dir->FindEntry("", 0);
    if (index < 0) index = dir->EntryCount();
    TfsDirEntry e;
    e.Name = p.Name;
    e.Created = e.Modified = Now();
    e.FirstPage = kNoPage;
    // The entry must be stored first, because OpenChild reads it back to build the object.
    dir->WriteEntry(index, e);
    TfsVirtualFile* f = OpenChild(dir, index);
    ++f->RefCount;
    return f;
}

// Enters cs_ itself because FileClose calls it without opening a read or write section. The object
// stays in files_ with its buffers until PruneClosedFiles takes it.
void TfsCompoundFileImpl::CloseFile(TfsVirtualFile* file) {
    CriticalSectionGuard guard(cs_);
    if (file && file->RefCount > 0) --file->RefCount;
}

bool TfsCompoundFileImpl::CreateDir(const std::string& path, int& error) {
    SplitPath p = Split(path);
    CheckName(path, p);
    TfsVirtualFile* dir = ResolveDirectory(p.DirText, error);
    if (!dir) return false;
    if (dir->FindEntry(p.Name, 0) >= 0) {
        error = fs_error::AlreadyExists;
        return false;
    }
    int index = dir->FindEntry("", 0);
    if (index < 0) index = dir->EntryCount();
    TfsDirEntry e;
    e.Name = p.Name;
    e.Attr = kEntryAttrDirectory;
    e.Created = e.Modified = Now();
    e.FirstPage = kNoPage;
    dir->WriteEntry(index, e);
    return true;
}

namespace {
// Clears an entry the way the container marks deleted ones; the two time
// fields keep what they held.
void ClearEntry(TfsVirtualFile* dir, int index) {
    TfsDirEntry e = dir->ReadEntry(index);
    e.Name.clear();
    e.Attr = 0;
    e.Size = 0;
    e.FirstPage = kDeletedFirstPage;
    dir->WriteEntry(index, e);
}
}  // namespace

bool TfsCompoundFileImpl::RemoveDir(const std::string& path, int& error) {
    SplitPath p = Split(path);
    // Set in advance, so every early return below reports FileNotFound, even for a folder that is
    // not empty.
    error = fs_error::FileNotFound;
    if (p.Name.empty()) return false;  // the root, or no name at all
    int dummy = 0;
    TfsVirtualFile* parent = ResolveDirectory(p.DirText, dummy);
    if (!parent) return false;
    int index = parent->FindEntry(p.Name, 0);
    if (index < 0 || !parent->ReadEntry(index).IsDirectory()) return false;
    TfsVirtualFile* dir = OpenChild(parent, index);
    if (dir->FindEntry("*", 0) >= 0 || dir->ChildCount > 0 || dir->RefCount > 0) return false;
    dir->Resize(0);
    // Left in files_, the object would be returned by OpenChild for the next entry that takes over
    // this index.
    ReleaseObject(dir);
    ClearEntry(parent, index);
    error = fs_error::None;
    return true;
}

bool TfsCompoundFileImpl::DeleteFile(const std::string& path, int& error) {
    SplitPath p = Split(path);
    CheckName(path, p);
    int dummy = 0;
    TfsVirtualFile* dir = ResolveDirectory(p.DirText, dummy);
    // A missing folder becomes index -1, and the test below then stops before it touches the null
    // dir.
    int index = dir ? dir->FindEntry(p.Name, 0) : -1;
    if (index < 0 || dir->ReadEntry(index).IsDirectory()) {
        error = fs_error::FileNotFound;
        return false;
    }
    TfsVirtualFile* f = OpenChild(dir, index);
    if (f->RefCount > 0) {
        error = fs_error::SharingViolation;
        return false;
    }
    f->Resize(0);
    ReleaseObject(f);
    ClearEntry(dir, index);
    return true;
}

bool TfsCompoundFileImpl::RenameFile(const std::string& oldPath, const std::string& newPath, int& error) {
    SplitPath from = Split(oldPath), to = Split(newPath);
    CheckName(oldPath, from);
    CheckName(newPath, to);
    // An entry is renamed in place, never moved, so both paths must spell the same directory,
    // letter case aside.
    if (!SameText(from.DirText, to.DirText)) {
        error = fs_error::PathNotFound;
        return false;
    }
    int dummy = 0;
    TfsVirtualFile* dir = ResolveDirectory(from.DirText, dummy);
    int index = dir ? dir->FindEntry(from.Name, 0) : -1;
    if (index < 0) {
        error = fs_error::FileNotFound;
        return false;
    }
    // Renaming onto another entry would leave two entries of one name.
    int clash = dir->FindEntry(to.Name, 0);
    // Finding the entry itself is no clash, which lets a rename change only the letter case.
    if (clash >= 0 && clash != index) {
        error = fs_error::AlreadyExists;
        return false;
    }
    if (TfsVirtualFile* open = FindOpenObject(dir, index)) {
        if (open->RefCount > 0 || open->ChildCount > 0) {
            error = fs_error::SharingViolation;
            return false;
        }
        // A closed object can still be cached under its old name, so it is renamed along with the
        // entry.
        open->SetName(to.Name);
    }
    TfsDirEntry e = dir->ReadEntry(index);
    e.Name = to.Name;
    dir->WriteEntry(index, e);
    return true;
}

bool TfsCompoundFileImpl::FindFirst(const std::string& pattern, uint16_t attrMask, TfsFindFileRec& rec) {
    rec = TfsFindFileRec{};
    rec.AttrMask = attrMask;
    if ((pattern.empty() || pattern == "\\" || pattern == "/") && (attrMask & kFsAttrDirectory)) {
        rec.Name.assign(1, kPathDelimiter);
        rec.Attr = kFsAttrDirectory;
        rec.Size = rootDirSize_;
        return true;
    }
    SplitPath p = Split(pattern);
    rec.Directory = p.DirText;
    rec.Pattern = p.Name;
    // FindNext starts at EntryIndex + 1, so -1 makes the search begin at entry 0.
    rec.EntryIndex = -1;
    return FindNext(rec);
}

// The record is the whole search state: the directory is resolved again from its text on each
// call, so no object has to stay open between calls. If that folder has gone, the search just
// ends.
bool TfsCompoundFileImpl::FindNext(TfsFindFileRec& rec) {
    int error = 0;
    TfsVirtualFile* dir = ResolveDirectory(rec.Directory, error);
    if (!dir) return false;
    for (;;) {
        int index = dir->FindEntry(rec.Pattern, rec.EntryIndex + 1);
        if (index < 0) return false;
        // Stored before the filters, or a skipped entry would be found again for ever.
        rec.EntryIndex = index;
        TfsDirEntry e = dir->ReadEntry(index);
        if (!e.IsUsed()) continue;  // an empty pattern finds unused entries: never report them
        if (e.IsDirectory() && !(rec.AttrMask & kFsAttrDirectory)) continue;
        rec.Name = e.Name;
        // An open file's entry is rewritten at its next flush; report the
        // size it has now.
        TfsVirtualFile* open = FindOpenObject(dir, index);
        rec.Size = open ? open->Size() : e.Size;
        rec.Attr = e.IsDirectory() ? kFsAttrDirectory : 0;
        rec.Time = DosDateTime(e.Modified);
        return true;
    }
}

}  // namespace traxel
