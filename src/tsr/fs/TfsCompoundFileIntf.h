#pragma once
// One client of a compound container: the TfsFileSystem of a single-file
// database. Clients of the same file in one process share one
// TfsCompoundFileImpl (its page cache and its cross-process lock).
#include <memory>
#include <string>
#include <vector>

#include "tsr/fs/TfsFileSystem.h"

namespace traxel {

class TfsCompoundFileImpl;
class TfsVirtualFile;

class TfsCompoundFileIntf : public TfsFileSystem {
public:
    TfsCompoundFileIntf(std::string fileName, bool readOnly, bool exclusive);
    ~TfsCompoundFileIntf() override;

    // Share the implementation with other clients of the same file (default).
    void SetShare(bool share) { share_ = share; }
    const std::string& FileName() const { return fileName_; }
    bool IsOpen() const { return impl_ != nullptr; }
    TfsCompoundFileImpl* Impl() const { return impl_.get(); }
    int ClientIndex() const { return client_; }

    void Open() override;
    void Close() override;
    // Returns the last error and resets it to 0.
    int GetLastError() override;

    TfsHandle FileCreate(const std::string& name) override;
    TfsHandle FileOpen(const std::string& name, uint32_t mode) override;
    int32_t FileRead(TfsHandle handle, void* buffer, int32_t count, int64_t position) override;
    int32_t FileReadScatter(TfsHandle handle, const IoSlice* slices, int count, int64_t position) override;
    int32_t FileWrite(TfsHandle handle, const void* buffer, int32_t count, int64_t position) override;
    int64_t FileSize(TfsHandle handle) override;
    void SetFileSize(TfsHandle handle, int64_t size) override;
    bool IsBeyondEnd(TfsHandle handle, int64_t position) override;
    void FileClose(TfsHandle handle) override;
    // The region is ignored: exclusive performs BeginWrite, shared BeginRead,
    // and the matching UnlockRange ends it. The whole container is locked.
    bool LockRange(TfsHandle handle, int64_t offset, int64_t length, bool exclusive) override;
    bool UnlockRange(TfsHandle handle, int64_t offset, int64_t length, bool exclusive) override;
    bool CreateDir(const std::string& name) override;
    bool RemoveDir(const std::string& name) override;
    bool FindFirst(const std::string& pattern, uint16_t attrMask, TfsFindFileRec& rec) override;
    bool FindNext(TfsFindFileRec& rec) override;
    void FindClose(TfsFindFileRec& rec) override;
    bool DeleteFile(const std::string& name) override;
    bool RenameFile(const std::string& oldName, const std::string& newName) override;
    std::string ExpandFileName(const std::string& name) override;
    std::string FileIdentity(const std::string& name) override;

private:
    TfsVirtualFile* FileOf(TfsHandle handle);
    TfsHandle AddHandle(TfsVirtualFile* file);
    TfsCompoundFileImpl& Container();

    std::string fileName_;
    bool readOnly_;
    bool exclusive_;
    bool share_ = true;
    std::shared_ptr<TfsCompoundFileImpl> impl_;
    int client_ = 0;
    std::vector<TfsVirtualFile*> handles_;
};

}  // namespace traxel
