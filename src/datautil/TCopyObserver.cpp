/*
 * Keeps one global observer pointer, which CopyRecords reads anew for every notification.
 */
#include "datautil/TCopyObserver.h"

namespace traxel {

namespace {
TCopyObserver* gObserver = nullptr;
}

void SetCopyObserver(TCopyObserver* observer) { gObserver = observer; }
TCopyObserver* CopyObserver() { return gObserver; }

}  // namespace traxel
