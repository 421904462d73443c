/*
 * Keeps one session's log as a numbered text file. Open shifts the older files and creates a new
 * one, and Write drops lines while no file is open or when their level exceeds the session's.
 * Open, Close and Write hold the mutex while they pass finished lines to Append.
 */
#include "tsr/errors/TTsrSessionLog.h"

#include <cstdio>

#include "platform/CodePage.h"
#include "platform/DateTime.h"

namespace traxel {

namespace {
constexpr int kInfoLevel = 1;
constexpr const char* kHeading = "Log";

std::string PadRight(const std::string& s, size_t width) {
    return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}
std::string PadLeft(const std::string& s, size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string FormatLine(int level, const std::string& heading, const std::string& message) {
    return PadRight(FormatDateTime("hh:nn:ss.zzz", Now()), 12) + PadLeft(std::to_string(level), 2) + " " +
           PadRight(heading, 20) + " " + message;
}
}  // namespace

TTsrSessionLog::TTsrSessionLog(std::string folder, int sessionNumber, int level)
    : folder_(std::move(folder)), session_(sessionNumber), level_(level) {}

TTsrSessionLog::~TTsrSessionLog() {
    try {
        Close();
    } catch (...) {
        // A log that cannot be finished must not take the session down.
    }
}

std::string TTsrSessionLog::FileName(int generation) const {
    char name[64];
    // Session 3, generation 1 gives "TsrLog3_01.txt".
    std::snprintf(name, sizeof name, "TsrLog%d_%.2d.txt", session_, generation);
    return IncludeTrailingSlash(folder_) + name;
}

void TTsrSessionLog::Open() {
    std::lock_guard<std::mutex> g(mutex_);
    if (level_ <= 0 || file_.IsOpen()) return;
    RemoveFile(FileName(kGenerations));
    // Goes from high to low so that each target name is free: 4 becomes 5 before 3 becomes 4. The
    // other direction would find the next name still occupied.
    for (int gen = kGenerations - 1; gen >= 1; --gen)
        if (FileExists(FileName(gen))) RenameNoReplace(FileName(gen), FileName(gen + 1));
    file_.Open(FileName(1), OpenMode::Create);
    Append(FormatLine(kInfoLevel, kHeading, "Tessera log file opened"));
}

void TTsrSessionLog::Close() {
    std::lock_guard<std::mutex> g(mutex_);
    if (!file_.IsOpen()) return;
    Append(FormatLine(kInfoLevel, kHeading, "Tessera log file closed"));
    file_.Close();
}

void TTsrSessionLog::Write(int level, const std::string& heading, const std::string& message) {
    std::lock_guard<std::mutex> g(mutex_);
    if (!file_.IsOpen() || level > level_) return;
    Append(FormatLine(level, heading, message));
}

// Takes no lock itself: the callers already hold mutex_, and a std::mutex must not be locked twice
// by one thread.
void TTsrSessionLog::Append(const std::string& line) {
    // Log files are 8-bit text like every other file the engine writes.
    std::string bytes = Utf8ToCp1252(line) + "\r\n";
    file_.WriteAt(file_.Size(), bytes.data(), bytes.size());
}

}  // namespace traxel
