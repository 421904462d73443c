/*
 * Carries out one client's file calls on a compound container that other clients in the process
 * may share. Open acquires the shared implementation and a client slot; after that a call usually
 * turns its handle into a TfsVirtualFile, enters the container's read or write section for its own
 * duration and passes the work on. LockRange instead keeps a section until the matching
 * UnlockRange. Expected failures give a value such as -1 or false plus a number for GetLastError,
 * while using a client that is not open throws.
 */
#include "tsr/fs/TfsCompoundFileIntf.h"

#include "platform/CodePage.h"
#include "tsr/fs/TfsCompoundFileImpl.h"

namespace traxel {

namespace {
// Holds the container's read or write section for one call. When the section
// cannot be had, the file system's last error says why (by default another
// client holds the container) and the call gives up.
class Section {
public:
    Section(TfsCompoundFileIntf& fs, TfsCompoundFileImpl& impl, bool write,
            int refusedError = fs_error::SharingViolation)
        : impl_(impl), client_(fs.ClientIndex()), write_(write) {
        ok_ = write ? impl.BeginWrite(client_) : impl.BeginRead(client_);
        if (!ok_) fs.SetLastError(refusedError);
    }
    // Lets an exception from EndRead or EndWrite pass to the caller; a destructor is noexcept by
    // default and would end the process instead.
    ~Section() noexcept(false) {
        // A refused Begin has already left the critical section, so it has no End.
        if (!ok_) return;
        if (write_) impl_.EndWrite(client_);
        else impl_.EndRead(client_);
    }
    bool Ok() const { return ok_; }

private:
    TfsCompoundFileImpl& impl_;
    int client_;
    bool write_;
    bool ok_ = false;
};

// Why a write section was refused: a container opened read-only refuses
// every write, otherwise another client holds it.
int WriteRefusal(const TfsCompoundFileImpl& impl) {
    return impl.ReadOnly() ? fs_error::AccessDenied : fs_error::SharingViolation;
}

// One change of the container's entries (a folder made or removed, a file
// deleted or renamed) inside the write section. The change reports failure
// with an fs_error number, which becomes the last error.
template <class Change>
bool ChangeEntries(TfsCompoundFileIntf& fs, TfsCompoundFileImpl& impl, Change change) {
    // Lives to the end of the function, so the change runs wholly inside the write section. The
    // change is called before ChangeEntries returns, so the lambdas may capture by reference.
    Section s(fs, impl, true);
    if (!s.Ok()) return false;
    int error = 0;
    bool ok = change(error);
    if (!ok) fs.SetLastError(error);
    return ok;
}
}  // namespace

TfsCompoundFileIntf::TfsCompoundFileIntf(std::string fileName, bool readOnly, bool exclusive)
    : fileName_(std::move(fileName)), readOnly_(readOnly), exclusive_(exclusive) {}

TfsCompoundFileIntf::~TfsCompoundFileIntf() {
    try {
        Close();
    } catch (...) {
        // Close errors are reported by an explicit Close; a destructor cannot.
    }
}

void TfsCompoundFileIntf::Open() {
    if (impl_) return;
    impl_ = TfsCompoundFileImpl::Acquire(fileName_, readOnly_, exclusive_, share_);
    client_ = impl_->AddClient();
    pageSize_ = kFsPageSize;
}

void TfsCompoundFileIntf::Close() {
    if (!impl_) return;
    // Handles go first because FileClose reaches the container through impl_, which is emptied
    // below. A slot already closed is null and skipped.
    for (size_t i = 0; i < handles_.size(); ++i)
        if (handles_[i]) FileClose(TfsHandle(i) + kFsFirstHandle);
    handles_.clear();
    // The local keeps the container alive for the two calls below, while the client already counts
    // as closed.
    auto impl = std::move(impl_);
    impl_.reset();
    impl->RemoveClient(client_);
    client_ = 0;
    TfsCompoundFileImpl::Release(impl);
}

int TfsCompoundFileIntf::GetLastError() {
    int e = lastError_;
    lastError_ = fs_error::None;
    return e;
}

TfsCompoundFileImpl& TfsCompoundFileIntf::Container() {
    if (!impl_) throw EInOutError("Compound file \"" + fileName_ + "\" not open.", EBADF);
    return *impl_;
}

// A handle is an index into handles_ plus kFsFirstHandle. One that is out of range or already
// closed sets InvalidHandle and gives null.
TfsVirtualFile* TfsCompoundFileIntf::FileOf(TfsHandle handle) {
    int64_t i = int64_t(handle) - kFsFirstHandle;
    if (i < 0 || i >= int64_t(handles_.size()) || !handles_[size_t(i)]) {
        SetLastError(fs_error::InvalidHandle);
        return nullptr;
    }
    return handles_[size_t(i)];
}

TfsHandle TfsCompoundFileIntf::FileCreate(const std::string& name) {
    TfsCompoundFileImpl& impl = Container();
    if (impl.ReadOnly() || readOnly_)
        throw EInOutError("Compound file \"" + fileName_ + "\" not open for writing.", EACCES);
    Section s(*this, impl, true);
    if (!s.Ok()) return -1;
    int error = 0;
    TfsVirtualFile* f = impl.CreateFile(name, error);
    if (!f) {
        SetLastError(error);
        return -1;
    }
    return AddHandle(f);
}

// Takes the lowest free slot: when the second of three handles is closed, the next file gets
// kFsFirstHandle + 1 again. A handle must therefore not be used after its FileClose.
TfsHandle TfsCompoundFileIntf::AddHandle(TfsVirtualFile* f) {
    for (size_t i = 0; i < handles_.size(); ++i)
        if (!handles_[i]) {
            handles_[i] = f;
            return TfsHandle(i) + kFsFirstHandle;
        }
    handles_.push_back(f);
    return TfsHandle(handles_.size() - 1) + kFsFirstHandle;
}

// The mode is ignored: a read section is enough to look up the file, and the right to write is
// settled by each FileWrite.
TfsHandle TfsCompoundFileIntf::FileOpen(const std::string& name, uint32_t) {
    TfsCompoundFileImpl& impl = Container();
    Section s(*this, impl, false);
    if (!s.Ok()) return -1;
    int error = 0;
    TfsVirtualFile* f = impl.OpenFile(name, error);
    if (!f) {
        SetLastError(error);
        return -1;
    }
    return AddHandle(f);
}

int32_t TfsCompoundFileIntf::FileRead(TfsHandle handle, void* buffer, int32_t count, int64_t position) {
    TfsCompoundFileImpl& impl = Container();
    TfsVirtualFile* f = FileOf(handle);
    if (!f) return -1;
    Section s(*this, impl, false);
    if (!s.Ok()) return -1;
    return f->Read(position, buffer, count);
}

int32_t TfsCompoundFileIntf::FileReadScatter(TfsHandle handle, const IoSlice* slices, int count,
                                             int64_t position) {
    TfsCompoundFileImpl& impl = Container();
    TfsVirtualFile* f = FileOf(handle);
    if (!f || count < 0) return -1;
    // One section covers all slices, so no other client's write can fall between them.
    Section s(*this, impl, false);
    if (!s.Ok()) return -1;
    return f->ReadScatter(position, slices, count);
}

int32_t TfsCompoundFileIntf::FileWrite(TfsHandle handle, const void* buffer, int32_t count, int64_t position) {
    TfsCompoundFileImpl& impl = Container();
    TfsVirtualFile* f = FileOf(handle);
    if (!f) return -1;
    Section s(*this, impl, true, WriteRefusal(impl));
    if (!s.Ok()) return -1;
    return f->Write(position, buffer, count);
}

int64_t TfsCompoundFileIntf::FileSize(TfsHandle handle) {
    TfsCompoundFileImpl& impl = Container();
    TfsVirtualFile* f = FileOf(handle);
    if (!f) return -1;
    Section s(*this, impl, false);
    if (!s.Ok()) return -1;
    return f->Size();
}

void TfsCompoundFileIntf::SetFileSize(TfsHandle handle, int64_t size) {
    TfsCompoundFileImpl& impl = Container();
    TfsVirtualFile* f = FileOf(handle);
    if (!f) return;
    Section s(*this, impl, true, WriteRefusal(impl));
    if (!s.Ok()) return;
    f->Resize(size);
}

bool TfsCompoundFileIntf::IsBeyondEnd(TfsHandle handle, int64_t position) {
    int64_t size = FileSize(handle);
    // A position equal to the size is beyond the end: for 100 bytes, 100 gives true and 99 false.
    // When the size cannot be had it is -1 and the answer is false.
    return size >= 0 && position >= size;
}

void TfsCompoundFileIntf::FileClose(TfsHandle handle) {
    TfsVirtualFile* f = FileOf(handle);
    if (!f) return;
    // The slot is cleared, not erased, because erasing would shift the handles behind it.
    handles_[size_t(handle - kFsFirstHandle)] = nullptr;
    // Closing only lowers the count; the thread writes what is dirty and
    // lets the object go once the lock is released.
    Container().CloseFile(f);
}

// No Section here: its destructor would end the lock on return, but this one has to last until
// UnlockRange. Each success needs its own unlock.
bool TfsCompoundFileIntf::LockRange(TfsHandle, int64_t, int64_t, bool exclusive) {
    TfsCompoundFileImpl& impl = Container();
    bool ok = exclusive ? impl.BeginWrite(client_) : impl.BeginRead(client_);
    if (!ok) SetLastError(fs_error::SharingViolation);
    return ok;
}

// The exclusive flag must have the value given to LockRange, as it picks the End that matches the
// Begin.
bool TfsCompoundFileIntf::UnlockRange(TfsHandle, int64_t, int64_t, bool exclusive) {
    TfsCompoundFileImpl& impl = Container();
    if (exclusive) impl.EndWrite(client_);
    else impl.EndRead(client_);
    return true;
}

bool TfsCompoundFileIntf::CreateDir(const std::string& name) {
    TfsCompoundFileImpl& impl = Container();
    return ChangeEntries(*this, impl, [&](int& error) { return impl.CreateDir(name, error); });
}

bool TfsCompoundFileIntf::RemoveDir(const std::string& name) {
    TfsCompoundFileImpl& impl = Container();
    return ChangeEntries(*this, impl, [&](int& error) { return impl.RemoveDir(name, error); });
}

bool TfsCompoundFileIntf::FindFirst(const std::string& pattern, uint16_t attrMask, TfsFindFileRec& rec) {
    TfsCompoundFileImpl& impl = Container();
    Section s(*this, impl, false);
    if (!s.Ok()) return false;
    bool found = impl.FindFirst(pattern, attrMask, rec);
    if (!found) SetLastError(fs_error::FileNotFound);
    return found;
}

// Each call has its own section, so other clients may change the directory between two calls.
bool TfsCompoundFileIntf::FindNext(TfsFindFileRec& rec) {
    TfsCompoundFileImpl& impl = Container();
    Section s(*this, impl, false);
    if (!s.Ok()) return false;
    bool found = impl.FindNext(rec);
    if (!found) SetLastError(fs_error::FileNotFound);
    return found;
}

// Nothing to free: the search state lies wholly in the caller's record.
void TfsCompoundFileIntf::FindClose(TfsFindFileRec&) {}

bool TfsCompoundFileIntf::DeleteFile(const std::string& name) {
    TfsCompoundFileImpl& impl = Container();
    return ChangeEntries(*this, impl, [&](int& error) { return impl.DeleteFile(name, error); });
}

bool TfsCompoundFileIntf::RenameFile(const std::string& oldName, const std::string& newName) {
    TfsCompoundFileImpl& impl = Container();
    return ChangeEntries(*this, impl, [&](int& error) { return impl.RenameFile(oldName, newName, error); });
}

// A bare name is taken as lying in the root: "a.dat" becomes "\a.dat", while "sub\a.dat" stays as
// it is.
std::string TfsCompoundFileIntf::ExpandFileName(const std::string& name) {
    if (name.find_first_of("\\/") != std::string::npos) return name;
    return "\\" + name;
}

std::string TfsCompoundFileIntf::FileIdentity(const std::string& name) {
    // Names inside the container compare without regard to case.
    std::string n = AnsiUpperCase(ExpandFileName(name));
    // Both delimiters are accepted in paths, so "/a.dat" and "\A.DAT" have to give the same
    // identity, "\A.DAT".
    for (char& c : n)
        if (c == '/') c = '\\';
    return n;
}

}  // namespace traxel
