#pragma once
// A watcher of the table copy: told after every source record and of every
// record whose error the copy logs. The conversion uses it for its progress
// and figures, the rejected-records file for the records themselves. The
// copy behaves and logs the same with or without a watcher.
#include <string>

namespace traxel {

class TDataSet;

class TCopyObserver {
public:
    virtual ~TCopyObserver() = default;
    // recordsDone source records of this copy are behind us.
    virtual void RecordDone(int /*recordsDone*/) {}
    // The record at the source's current position could not be stored;
    // recordNo is its 1-based position in the source, errorText the line
    // the copy logged for it.
    virtual void RecordRejected(TDataSet& /*source*/, int /*recordNo*/, const std::string& /*errorText*/) {}
};

// The watcher of every following copy; nullptr for none. The caller keeps
// ownership and removes it before it goes away.
void SetCopyObserver(TCopyObserver* observer);
TCopyObserver* CopyObserver();

}  // namespace traxel
