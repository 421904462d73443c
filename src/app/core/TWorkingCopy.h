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

    // Copies source to source + ".~tmp" beside it. Raises EInOutError when
    // the source cannot be read, the copy cannot be written, or a file of
    // that name is already there (it is left alone).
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
