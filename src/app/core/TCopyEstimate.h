#pragma once
// The status text of a running table copy: the table, the records done of
// the source's records, and an estimate of the time left, from the rate of
// the records copied so far in this table.
#include <string>

namespace traxel {

class TCopyEstimate {
public:
    // Called with every copy-progress report; seconds is a steady clock's
    // reading. A new table name starts a new estimate.
    void Update(const std::string& table, int recordsDone, int recordsTotal, double seconds);
    void Reset();
    // "Tabelle Adresse: 500 von 2000 Datensätzen, noch etwa 0:12";
    // without a rate yet the estimate part is left out; empty when idle.
    std::string Text() const;
    // Seconds left, -1 when not known yet.
    double SecondsLeft() const;
    // Records copied a second in this table so far, -1 when not known yet.
    double RecordsPerSecond() const;
    const std::string& Table() const { return table_; }
    int Done() const { return done_; }
    int Total() const { return total_; }

private:
    std::string table_;
    int done_ = 0;
    int total_ = 0;
    int startDone_ = 0;  // records done at the first report of the table
    double start_ = 0;
    double now_ = 0;
};

// "m:ss", or "h:mm:ss" from one hour on.
std::string DurationText(double seconds);

}  // namespace traxel
