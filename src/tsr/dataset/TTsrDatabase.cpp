#include "tsr/dataset/TTsrDatabase.h"

#include <algorithm>
#include <mutex>

#include "platform/ByteIO.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/OsFile.h"
#include "tsr/dataset/TTsrTable.h"
#include "tsr/errors/TsrReasons.h"
#include "tsr/fs/TfsCompoundFileIntf.h"
#include "tsr/fs/TfsOSFileSystem.h"
#include "tsr/fs/TsrCompoundLayout.h"
#include "tsr/pages/TTsrPageManager.h"

namespace traxel {

namespace {

constexpr int16_t kResultDatabaseNotFound = -58;
constexpr int16_t kResultOpenDatabaseFailed = -53;
constexpr const char* kControlFileText = "Tessera database control file for directory-based database";
constexpr const char* kControlFileExt = ".tsrd";

// Every database object of the process, for the duplicate-name check and
// for tables that find their database by name.
std::mutex& RegistryLock() {
    static std::mutex m;
    return m;
}
std::vector<TTsrDatabase*>& Registry() {
    static std::vector<TTsrDatabase*> all;
    return all;
}

bool StartsWithCompoundMagic(const std::string& path) {
    OsFile f;
    if (!f.TryOpen(path, OpenMode::ReadOnly)) return false;
    uint8_t head[4] = {0, 0, 0, 0};
    if (f.ReadAt(compound::kOffMagic, head, sizeof head) != sizeof head) return false;
    return le::get32(head) == compound::kMagic;
}

std::string FolderName(const std::string& folder) {
    std::string f = NormalizeSlashes(folder);
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    return ExtractFileName(f);
}

// A directory database carries a control file named after its folder; the
// open dialogs look for it. It is written once, when missing and writable.
void EnsureControlFile(TfsFileSystem& fs, const std::string& folder, bool readOnly) {
    if (readOnly) return;
    const std::string name = FolderName(folder) + kControlFileExt;
    if (name == kControlFileExt || FileExists(IncludeTrailingSlash(folder) + name)) return;
    TfsHandle h = fs.FileCreate(name);
    if (h < 0) return;  // a folder we may not write to still opens
    const std::string text = kControlFileText;
    fs.FileWrite(h, text.data(), int32_t(text.size()), 0);
    fs.FileClose(h);
}

}  // namespace

TTsrDatabase::TTsrDatabase() {
    // The connection's name is its id in decimal.
    connection_ = TTsrConnection::MakeNew();
    connection_.Name = std::to_string(connection_.Id);
    std::lock_guard<std::mutex> g(RegistryLock());
    Registry().push_back(this);
}

TTsrDatabase::~TTsrDatabase() {
    try {
        Close();
    } catch (...) {
    }
    std::lock_guard<std::mutex> g(RegistryLock());
    auto& all = Registry();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

TTsrDatabase* TTsrDatabase::FindByName(const std::string& databaseName) {
    std::lock_guard<std::mutex> g(RegistryLock());
    for (TTsrDatabase* db : Registry())
        if (SameText(db->DatabaseName, databaseName)) return db;
    return nullptr;
}

int16_t TTsrDatabase::OpenLocation(bool readOnly, bool exclusive) {
    std::string location = NormalizeSlashes(Location);
    try {
        if (!location.empty() && FileExists(location)) {
            if (StartsWithCompoundMagic(location)) {
                auto fs = std::make_unique<TfsCompoundFileIntf>(location, readOnly, exclusive);
                fs->Open();
                fileSystem_ = std::move(fs);
                folder_ = ExtractFileDir(location);
                DatabaseType = TTsrDatabaseType::dbtSingleFile;
                return 0;
            }
            location = ExtractFileDir(location);
        } else if (!location.empty() && !DirectoryExists(location)) {
            lastError_.SetLastReason(tsr_reason::FileNotFoundOrDenied, Location);
            return kResultDatabaseNotFound;
        }
        // An empty location is the current folder. (One character is assigned
        // rather than a literal: GCC 12 warns falsely about that copy here.)
        if (location.empty()) location.assign(1, '.');
        auto fs = std::make_unique<TfsOSFileSystem>(location);
        EnsureControlFile(*fs, location, readOnly);
        fileSystem_ = std::move(fs);
        folder_ = location;
        DatabaseType = TTsrDatabaseType::dbtDirectory;
        return 0;
    } catch (const EInOutError&) {
        lastError_.SetLastReason(tsr_reason::FileNotFoundOrDenied, Location);
        return kResultDatabaseNotFound;
    } catch (const Exception& e) {
        lastError_.SetLastReason(tsr_reason::FileNotFoundOrDenied, Location);
        return kResultOpenDatabaseFailed;
    }
}

void TTsrDatabase::Open() {
    if (Connected()) return;
    {
        std::lock_guard<std::mutex> g(RegistryLock());
        for (TTsrDatabase* db : Registry())
            if (db != this && db->Connected() && SameText(db->DatabaseName, DatabaseName))
                throw EDatabaseError("Duplicate database name: \"" + Name + "\"");
    }
    Fire(BeforeConnect);
    lastError_.Clear();
    int16_t r = OpenLocation(ReadOnly, Exclusive);
    if (r == kResultDatabaseNotFound && !ReadOnly && !Exclusive && FileExists(NormalizeSlashes(Location))) {
        // A container we may not write to still opens for reading.
        if (OpenLocation(true, true) == 0) {
            ReadOnly = true;
            Exclusive = true;
            r = 0;
        }
    }
    if (r != 0) {
        fileSystem_.reset();
        RaiseEngineError(lastError_, "Opening database \"" + Location + "\"", r);
    }
    // Without a share the cache limit stays 0: every tile load would drop
    // all others and no read could run ahead.
    TTsrPageManager::Instance().AddCacheSize(kSessionCacheKB);
    cacheAnnounced_ = true;
    Fire(AfterConnect);
}

void TTsrDatabase::Close() {
    if (!Connected()) return;
    Fire(BeforeDisconnect);
    // Tables detach themselves while closing.
    std::vector<TTsrTable*> open = tables_;
    for (TTsrTable* t : open) t->Close();
    tables_.clear();
    if (unlockThread_) unlockThread_->Stop();
    unlockThread_.reset();
    languageDrivers_.reset();
    // Once only: a Close that fails further on runs again from the start.
    if (cacheAnnounced_) TTsrPageManager::Instance().RemoveCacheSize(kSessionCacheKB);
    cacheAnnounced_ = false;
    fileSystem_->Close();
    fileSystem_.reset();
    Fire(AfterDisconnect);
}

TTsrLanguageDriverSession& TTsrDatabase::LanguageDrivers() {
    if (!languageDrivers_) languageDrivers_ = std::make_unique<TTsrLanguageDriverSession>();
    return *languageDrivers_;
}

TTsrUnlockThread& TTsrDatabase::UnlockThread() {
    if (!unlockThread_) unlockThread_ = std::make_unique<TTsrUnlockThread>();
    return *unlockThread_;
}

std::string TTsrDatabase::LockBaseName(const std::string& tableName) const {
    if (DatabaseType == TTsrDatabaseType::dbtSingleFile)
        return TTsrLockFile::BaseNameForSingleFile(NormalizeSlashes(Location), tableName);
    return TTsrLockFile::BaseNameForDirectory(folder_, tableName);
}

void TTsrDatabase::AttachTable(TTsrTable* table) {
    if (std::find(tables_.begin(), tables_.end(), table) == tables_.end()) tables_.push_back(table);
}

void TTsrDatabase::DetachTable(TTsrTable* table) {
    tables_.erase(std::remove(tables_.begin(), tables_.end(), table), tables_.end());
}

namespace {

bool HasExtension(const std::string& name, const char* ext) {
    return SameText(ExtractFileExt(name), ext);
}

}  // namespace

void TTsrDatabase::GetTableNames(std::vector<std::string>& list, bool systemTables) {
    list.clear();
    if (systemTables) return;
    const bool connectedHere = !Connected();
    if (connectedHere) Open();
    TfsFindFileRec rec;
    bool found = fileSystem_->FindFirst("*", 0, rec);
    // A listing cannot be longer than the folder; the bound keeps a damaged
    // directory from looping.
    for (int guard = 0; found && guard < 1000000; ++guard) {
        if ((rec.Attr & kFsAttrDirectory) == 0) {
            if (HasExtension(rec.Name, ".dat"))
                list.push_back(ChangeFileExt(rec.Name, ""));
            else if (HasExtension(rec.Name, ".rel"))
                list.push_back(rec.Name);
        }
        found = fileSystem_->FindNext(rec);
    }
    fileSystem_->FindClose(rec);
    if (connectedHere) Close();
}

}  // namespace traxel
