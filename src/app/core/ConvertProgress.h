#pragma once
// The progress line of a conversion on a terminal: per table the records
// done of the table's records, the records a second and the time left,
// rewritten in place ("\r") as the copy goes on and wiped before the next
// log line, so the log reads as without it.
#include <iosfwd>
#include <string>

#include "app/core/TCopyEstimate.h"

namespace traxel {

class TConvertProgress {
public:
    explicit TConvertProgress(std::ostream& out) : out_(out) {}
    ~TConvertProgress() { Clear(); }

    // A copy report; seconds is a steady clock's reading. The line is
    // redrawn at most every kRedrawSeconds, and always when a table starts
    // or ends, so a fast copy does not flood the terminal.
    void Update(const std::string& table, int recordsDone, int recordsTotal, double seconds);
    // Wipes the line when one is shown.
    void Clear();
    // "Adresse: 500 von 2000 Datensätzen, 1'250 Datensätze/s, noch etwa 0:01";
    // the rate and the time left only once known.
    std::string Line() const;

    static constexpr double kRedrawSeconds = 0.2;

private:
    std::ostream& out_;
    TCopyEstimate estimate_;
    bool shown_ = false;
    double drawnAt_ = -1;
};

}  // namespace traxel
