/*
 * Compares page numbers as decoded signed integers, since their little-endian bytes would not sort
 * in numeric order.
 */
#include "qdr/btree/TQdrBTreeKeyRef.h"

#include "platform/ByteIO.h"

namespace traxel {

int TQdrPageKeyRef::CompareEntry(int32_t, const TQdrSearchKey& search, const uint8_t* entryKey,
                                 const uint8_t*) const {
    int32_t a = le::getI32(search.Key), b = le::getI32(entryKey);
    return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace traxel
