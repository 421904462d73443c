/*
 * Remembers full keys by record and lowest entries by child page for one session and generation,
 * so that they can be found again without being rebuilt. Lookups and stores do nothing unless the
 * cache is enabled for the calling session.
 */
#include "qdr/btree/TQdrIndexReadCache.h"

namespace traxel {

namespace {
// Enough for the separators of every level and the entries a batch of
// inserts lands next to; a few hundred kilobytes at most per index.
constexpr size_t kMaxEntries = 4096;

template <typename Map, typename Key>
const Bytes* FindIn(const Map& map, const Key& key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

template <typename Map, typename Key>
void StoreIn(Map& map, const Key& key, const Bytes& value) {
    // A full map is emptied whole instead of evicting single entries: with 4096 held, the next
    // store leaves just one. Pointers from earlier finds therefore must not be kept across a
    // store.
    if (map.size() >= kMaxEntries) map.clear();
    map[key] = value;
}
}  // namespace

void TQdrIndexReadCache::Enable(int32_t session, int64_t generation) {
    // Enabling again with the same session and generation keeps what is cached; a change of either
    // discards it.
    if (session != session_ || generation != generation_) Clear();
    enabled_ = true;
    session_ = session;
    generation_ = generation;
}

void TQdrIndexReadCache::Disable() {
    Clear();
    enabled_ = false;
}

void TQdrIndexReadCache::Clear() {
    fullKeys_.clear();
    lowest_.clear();
    lastLeaf_ = kNoPage;
}

const Bytes* TQdrIndexReadCache::FindFullKey(int32_t session, const TQdrRecordID& id) const {
    return EnabledFor(session) ? FindIn(fullKeys_, Slot(id)) : nullptr;
}

void TQdrIndexReadCache::StoreFullKey(int32_t session, const TQdrRecordID& id, const Bytes& fullKey) {
    if (EnabledFor(session)) StoreIn(fullKeys_, Slot(id), fullKey);
}

const Bytes* TQdrIndexReadCache::FindLowest(int32_t session, int32_t childPageNo) const {
    return EnabledFor(session) ? FindIn(lowest_, childPageNo) : nullptr;
}

void TQdrIndexReadCache::StoreLowest(int32_t session, int32_t childPageNo, const Bytes& entry) {
    if (EnabledFor(session)) StoreIn(lowest_, childPageNo, entry);
}

}  // namespace traxel
