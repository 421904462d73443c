#pragma once
// A private copy of one source database for the length of a conversion
// routine. The Tessera engine writes into the tables it opens (the
// corrected record count, the repair's restructuring, its lock files), so
// the conversion connects to this copy and the source file itself is never
// written: the old data stay byte for byte as they were, whatever happens.
#include <string>

namespace traxel {

class TWorkingCopy {
public:
    static constexpr char kSuffix[] = ".~tmp";

    // Copies source to source + ".~tmp" beside it. A file of that name (and
    // its lock files) left by a run that was interrupted is this program's
    // own scratch file and is replaced. Raises EInOutError when the source
    // cannot be read or the copy cannot be written.
    explicit TWorkingCopy(const std::string& source);
    // Removes the copy and the lock files the engine made for it. The
    // database must be disconnected from it by then.
    ~TWorkingCopy();
    TWorkingCopy(const TWorkingCopy&) = delete;
    TWorkingCopy& operator=(const TWorkingCopy&) = delete;

    const std::string& Source() const { return source_; }
    const std::string& Path() const { return path_; }

private:
    void RemoveLockFiles() const;
    std::string source_;
    std::string path_;
};

}  // namespace traxel
