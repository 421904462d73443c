/*
 * Keeps the catalogue of tables as a vector of entries in memory and moves it to and from a paged
 * file as one block of fixed-size records. Opening attaches only the file; the entries arrive with
 * LoadTableList, and adding, removing or renaming changes just the vector until SaveTableList
 * writes the whole list back. Name lookups share IndexOf, so they agree on ignoring letter case.
 * File access runs under the system session.
 */
#include "qdr/catalog/TQdrTableListFile.h"

#include <algorithm>

#include "platform/CodePage.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/file/QdrPageFormat.h"
#include "qdr/file/TQdrPageManager.h"

namespace traxel {

namespace {

// Offsets inside one entry.
constexpr size_t kOffName = 0;
// The name field fills bytes 0 to 255, then four 32-bit numbers follow: the last starts at 268 and
// ends at 272, which is kEntrySize.
constexpr size_t kOffTableID = 256;
constexpr size_t kOffDefinitionPage = 260;
constexpr size_t kOffCountersPage = 264;
constexpr size_t kOffLocksPage = 268;

// Writes the short string over the front of the name field; the bytes after
// the new name stay as they were.
void PutName(Bytes& field, const std::string& utf8) {
    std::string ansi = Utf8ToCp1252(utf8);
    // The length sits in one byte, so 255 characters is the limit; with that byte they fill the
    // 256-byte field exactly. Renaming "Orders" to "Log" leaves 3, L, o, g, e, r, s at the front,
    // and only the length hides the old tail.
    if (ansi.size() > 255) ansi.resize(255);
    field.resize(TQdrTableListFile::kNameFieldSize, 0);
    field[0] = uint8_t(ansi.size());
    std::copy(ansi.begin(), ansi.end(), field.begin() + 1);
}

std::string NameOf(const Bytes& field) {
    // The field must not be empty. A length byte of at most 255 keeps the read inside a 256-byte
    // field.
    size_t n = field[0];
    return Cp1252ToUtf8(std::string(field.begin() + 1, field.begin() + 1 + long(n)));
}

}  // namespace

TQdrTableListFile::TQdrTableListFile(TQdrPageManager& pages) : file_(pages, ptTableList) {}

int32_t TQdrTableListFile::CreateTableList() {
    entries_.clear();
    return file_.Create(kSystemSession);
}

void TQdrTableListFile::OpenTableList(int32_t startPage) {
    if (file_.IsOpen()) throw EQdrException(qdrerr::kTableListAlreadyOpen);
    file_.Open(startPage);
}

void TQdrTableListFile::LoadTableList() {
    // Read before clearing, so a read that throws leaves the entries in memory as they were.
    Bytes content = file_.ReadAll(kSystemSession);
    entries_.clear();
    // Bytes at the end too few for an entry are ignored: 600 bytes give two entries (544 bytes)
    // and 56 are skipped.
    for (size_t at = 0; at + kEntrySize <= content.size(); at += kEntrySize) {
        const uint8_t* e = content.data() + at;
        TQdrTableListEntry entry;
        entry.NameField.assign(e + kOffName, e + kOffName + kNameFieldSize);
        entry.Name = NameOf(entry.NameField);
        entry.TableID = le::getI32(e + kOffTableID);
        entry.DefinitionPage = le::getI32(e + kOffDefinitionPage);
        entry.CountersPage = le::getI32(e + kOffCountersPage);
        entry.LocksPage = le::getI32(e + kOffLocksPage);
        entries_.push_back(std::move(entry));
    }
}

void TQdrTableListFile::SaveTableList() {
    Bytes content(entries_.size() * kEntrySize, 0);
    for (size_t i = 0; i < entries_.size(); ++i) {
        uint8_t* e = content.data() + i * kEntrySize;
        const TQdrTableListEntry& entry = entries_[i];
        // The raw field is written, not Name, so bytes behind a shortened name survive a load and
        // save. Both LoadTableList and PutName make it exactly 256 bytes, which keeps the copy
        // clear of the numbers behind it.
        std::copy(entry.NameField.begin(), entry.NameField.end(), e + kOffName);
        le::put32(e + kOffTableID, uint32_t(entry.TableID));
        le::put32(e + kOffDefinitionPage, uint32_t(entry.DefinitionPage));
        le::put32(e + kOffCountersPage, uint32_t(entry.CountersPage));
        le::put32(e + kOffLocksPage, uint32_t(entry.LocksPage));
    }
    file_.WriteFile(kSystemSession, content.data(), 0, 0, int32_t(content.size()));
}

int TQdrTableListFile::IndexOf(const std::string& name) const {
    std::string upper = AnsiUpperCase(name);
    for (size_t i = 0; i < entries_.size(); ++i)
        if (AnsiUpperCase(entries_[i].Name) == upper) return int(i);
    return -1;
}

int TQdrTableListFile::IndexOrRaise(const std::string& name, const qdrerr::TQdrError& missing) const {
    int i = IndexOf(name);
    if (i < 0) throw EQdrException(missing, {name});
    return i;
}

void TQdrTableListFile::AddTable(const std::string& name, int32_t tableID, int32_t definitionPage,
                                 int32_t countersPage, int32_t locksPage) {
    if (IndexOf(name) >= 0)
        throw EQdrException(qdrerr::kTableListNameExists, {name});
    TQdrTableListEntry entry;
    PutName(entry.NameField, name);
    // Decoded back from the field rather than copied from the argument, so Name matches what a
    // later load will give, after conversion and cutting.
    entry.Name = NameOf(entry.NameField);
    entry.TableID = tableID;
    entry.DefinitionPage = definitionPage;
    entry.CountersPage = countersPage;
    entry.LocksPage = locksPage;
    entries_.push_back(std::move(entry));
}

TQdrTableListEntry TQdrTableListFile::FindTable(const std::string& name) const {
    return entries_[size_t(IndexOrRaise(name, qdrerr::kTableListFindMissing))];
}

void TQdrTableListFile::RemoveTable(const std::string& name) {
    // Erasing shifts later entries down by one, which keeps creation order but makes indexes
    // obtained earlier stale.
    entries_.erase(entries_.begin() + IndexOrRaise(name, qdrerr::kTableListRemoveMissing));
}

void TQdrTableListFile::RenameTable(const std::string& oldName, const std::string& newName) {
    int i = IndexOrRaise(oldName, qdrerr::kTableListRenameMissing);
    int other = IndexOf(newName);
    // A match on the entry itself is allowed, so "orders" can be renamed to "Orders" although the
    // two compare equal.
    if (other >= 0 && other != i)
        throw EQdrException(qdrerr::kTableListNameExists, {newName});
    TQdrTableListEntry& entry = entries_[size_t(i)];
    PutName(entry.NameField, newName);
    entry.Name = NameOf(entry.NameField);
}

void TQdrTableListFile::GetTableNames(std::vector<std::string>& names) const {
    names.clear();
    for (const TQdrTableListEntry& e : entries_) names.push_back(e.Name);
}

}  // namespace traxel
