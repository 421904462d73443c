#pragma once
// A session's diagnostic log. Files "TsrLog<session>_<generation>.txt" in the
// session's folder keep five generations: opening a log drops generation 5,
// moves 4..1 one up and starts a new generation 1.
#include <mutex>
#include <string>

#include "platform/OsFile.h"

namespace traxel {

class TTsrSessionLog {
public:
    static constexpr int kGenerations = 5;
    static constexpr int kMaxLevel = 4;

    TTsrSessionLog(std::string folder, int sessionNumber, int level);
    ~TTsrSessionLog();
    TTsrSessionLog(const TTsrSessionLog&) = delete;
    TTsrSessionLog& operator=(const TTsrSessionLog&) = delete;

    // Rotates the generations and opens generation 1. Level 0 opens nothing.
    void Open();
    void Close();
    bool IsOpen() const { return file_.IsOpen(); }
    int Level() const { return level_; }

    // Writes one line when level is within the session's level: time
    // (width 12), level (width 2), heading (width 20), message.
    void Write(int level, const std::string& heading, const std::string& message);

    std::string FileName(int generation) const;

private:
    void Append(const std::string& line);

    std::string folder_;
    int session_;
    int level_;
    OsFile file_;
    std::mutex mutex_;
};

}  // namespace traxel
