#pragma once
// Operating-system files below a base directory: the file system of a
// directory database, where every table file is a file of its own.
#include <memory>
#include <string>
#include <vector>

#include "platform/OsFile.h"
#include "tsr/fs/TfsFileSystem.h"

namespace traxel {

class TfsOSFileSystem : public TfsFileSystem {
public:
    explicit TfsOSFileSystem(std::string baseDirectory);
    ~TfsOSFileSystem() override;

    std::string GetRootPath() override { return base_; }
    void Close() override;

    TfsHandle FileCreate(const std::string& name) override;
    TfsHandle FileOpen(const std::string& name, uint32_t mode) override;
    int32_t FileRead(TfsHandle handle, void* buffer, int32_t count, int64_t position) override;
    int32_t FileReadScatter(TfsHandle handle, const IoSlice* slices, int count, int64_t position) override;
    int32_t FileWrite(TfsHandle handle, const void* buffer, int32_t count, int64_t position) override;
    int64_t FileSize(TfsHandle handle) override;
    // Only shrinks: a smaller size truncates, a larger one is ignored.
    void SetFileSize(TfsHandle handle, int64_t size) override;
    bool IsBeyondEnd(TfsHandle handle, int64_t position) override;
    void FileClose(TfsHandle handle) override;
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

    // The name resolved against the base directory: absolute names stay,
    // ".\" is dropped, each leading "..\" climbs one folder, "\" becomes "/";
    // a name that differs from an existing file only in letter case finds it.
    std::string ResolveName(const std::string& name) const;

private:
    OsFile* FileOf(TfsHandle handle);
    TfsHandle AddHandle(std::unique_ptr<OsFile> file);
    void SetErrorFromErrno(int err);

    std::string base_;
    std::vector<std::unique_ptr<OsFile>> handles_;
};

}  // namespace traxel
