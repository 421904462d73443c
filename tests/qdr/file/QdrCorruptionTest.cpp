// Damaged database files: a valid file with several tables, records, small
// and large BLOBs and indexes is damaged by seeded byte changes and
// truncations; every damaged copy is opened, every record and BLOB read and
// every tree walked. The only acceptable failure is an EQdrException: no
// crash, no hang, no other exception type.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/dataset/TQdrQuery.h"
#include "qdr/dataset/TQdrTable.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/btree/QdrBTreeCheck.h"
#include "qdr/blobs/TQdrDiskBlobManager.h"
#include "qdr/catalog/TQdrDiskDatabaseData.h"
#include "qdr/catalog/TQdrDiskTableData.h"
#include "support/TempDir.h"

namespace traxel {
namespace {

constexpr unsigned kSeed = 20261216;
constexpr int kFlipRounds = 1200;
constexpr int kHeaderRounds = 600;
constexpr int kTruncations = 200;
// Each damaged copy must be handled within this time, else the run is a
// hang. The watchdog is set again for every copy: the whole run takes far
// longer than one copy may (much longer still in a sanitized build).
constexpr unsigned kWatchdogSeconds = 120;

// Which damaged copy is being read, for the crash and hang reports.
volatile sig_atomic_t gRound = -1;

void Report(int sig) {
    char msg[96];
    int n = std::snprintf(msg, sizeof msg, "\ndamaged copy %d ended in signal %d\n", int(gRound), sig);
    if (n > 0) (void)!::write(2, msg, size_t(n));
    ::_exit(70);
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// Three tables: addresses with a key and two NOCASE indexes and a memo in
// some records, pictures with small and large BLOBs, and an empty table.
void BuildFixture(const std::string& path) {
    TQdrDatabase db;
    db.SetDatabaseName("qdcorrupt");
    db.SetDatabaseFileName(path);
    db.MaxConnections = 5;
    db.CreateDatabase();
    TQdrQuery q;
    q.SetDatabaseName("qdcorrupt");
    q.SetSQLText(
        "CREATE TABLE Adresse (Adrnr AUTOINC, Name VARCHAR(30), Vorname VARCHAR(30), Ort VARCHAR(30), "
        "Datum DATETIME, Notizen MEMO, PRIMARY KEY (Adrnr), INDEX AdrName (Name NOCASE, Vorname NOCASE), "
        "INDEX AdrOrt (Ort NOCASE));"
        "CREATE TABLE Bild (Nr INTEGER, Bild BLOB, Text MEMO, UNIQUE INDEX uNr (Nr));"
        "CREATE TABLE Leer (X INTEGER, INDEX ix (X))");
    q.Execute();
    TQdrTable t;
    t.SetDatabaseName("qdcorrupt");
    t.SetTableName("Adresse");
    t.Open();
    for (int i = 0; i < 600; ++i) {
        t.Append();
        t.FieldByName("Name").SetValue(std::string("Name") + std::to_string(i * 7919 % 600));
        t.FieldByName("Vorname").SetValue(std::string("Vorname") + std::to_string(i));
        t.FieldByName("Ort").SetValue(std::string(i % 3 ? "Bern" : "zürich"));
        if (i % 4 == 0) t.FieldByName("Notizen").SetValue(std::string(size_t(50 + i), 'n'));
        t.Post();
    }
    t.Close();
    t.SetTableName("Bild");
    t.Open();
    for (int i = 0; i < 12; ++i) {
        t.Append();
        t.FieldByName("Nr").SetValue(int64_t(i));
        Bytes b(size_t(i % 3 == 0 ? 20000 + i * 3000 : 100 + i), 0);
        for (size_t k = 0; k < b.size(); ++k) b[k] = uint8_t(k * 31 + i);
        t.FieldByName("Bild").SetValue(Variant(b));
        t.FieldByName("Text").SetValue(std::string(size_t(30 * i + 1), 't'));
        t.Post();
    }
    t.Close();
    db.Close();
}

// Reads everything the file holds through storage.
void ReadEverything(const std::string& path) {
    TQdrDiskDatabaseData db;
    TQdrDatabaseOpenParams params;
    params.FileName = path;
    db.OpenDatabase(params);
    int32_t session = db.ConnectSession();
    for (const std::string& name : db.GetTableNames()) {
        auto table = db.AcquireTable(name);
        table->OpenTable(session, false);
        TQdrDiskRecordManager& records = table->RecordManager();
        TQdrFieldDefs& fields = table->FieldDefs();
        fields.ComputeLayout();
        Bytes image(size_t(records.Layout().MemoryRecordSize()));
        TQdrRecordID id;
        int64_t limit = int64_t(db.PageManager().GetTotalPageCount()) * 4096 + 16;
        for (bool ok = records.Navigate(session, TQdrNavigateRequest::nrFirst, id, image.data()); ok && limit-- > 0;
             ok = records.Navigate(session, TQdrNavigateRequest::nrNext, id, image.data())) {
            if (TQdrDiskBlobManager* blobs = table->BlobManager()) {
                for (int f = 0; f < fields.Count(); ++f)
                    if (IsBlobStorageType(fields[f].StorageType) && !TQdrRecordLayout::IsNull(image.data(), f))
                        blobs->GetBlobValue(session, image.data(), f);
                blobs->ReleaseRecordBlobs(image.data());
            }
        }
        CheckBTree(session, records.PageIndex().Tree());
        if (table->BlobManager()) CheckBTree(session, table->BlobManager()->PageIndex().Tree());
        for (auto& index : table->RecordIndexes()) CheckBTree(session, index->Tree());
        table->CloseTable(session);
    }
    db.DisconnectSession(session);
    if (db.IsOpen()) db.CloseDatabase();
}

// "" when the copy was read or refused with an engine error, else what
// went wrong.
std::string ReadDamaged(const std::string& path, int& refused) {
    try {
        ReadEverything(path);
    } catch (const EQdrException&) {
        ++refused;
        return {};
    } catch (const std::exception& e) {
        return std::string("unexpected exception: ") + e.what();
    } catch (...) {
        return "unexpected non-standard exception";
    }
    return {};
}

TEST(QdrCorruption, DamagedCopiesEndInEngineErrorsOnly) {
    TempDir dir;
    const std::string original = dir.File("original.qdb");
    const std::string damaged = dir.File("damaged.qdb");
    BuildFixture(original);
    ReadEverything(original);  // the undamaged file reads cleanly
    const Bytes good = ReadFile(original);
    ASSERT_GT(good.size(), 40u * 4096);
    const size_t pages = good.size() / 4096;

    struct sigaction sa {};
    sa.sa_handler = Report;
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGALRM}) ::sigaction(sig, &sa, nullptr);

    std::mt19937 rng(kSeed);
    int failures = 0, refused = 0;
    auto check = [&](const Bytes& copy, int round) {
        gRound = round;
        ::alarm(kWatchdogSeconds);
        WriteFile(damaged, copy);
        std::string what = ReadDamaged(damaged, refused);
        if (!what.empty() && ++failures <= 10) ADD_FAILURE() << "damaged copy " << round << ": " << what;
    };
    int round = 0;
    for (int i = 0; i < kFlipRounds; ++i, ++round) {
        Bytes copy = good;
        int flips = 1 + int(rng() % 8);
        for (int k = 0; k < flips; ++k) copy[rng() % copy.size()] ^= uint8_t(1 + rng() % 255);
        check(copy, round);
    }
    // Page headers and the first entries hold the numbers every walk follows.
    for (int i = 0; i < kHeaderRounds; ++i, ++round) {
        Bytes copy = good;
        size_t page = rng() % pages;
        int flips = 1 + int(rng() % 3);
        for (int k = 0; k < flips; ++k) copy[page * 4096 + rng() % 96] = uint8_t(rng());
        check(copy, round);
    }
    for (int i = 0; i < kTruncations; ++i, ++round) {
        Bytes copy = good;
        copy.resize(rng() % copy.size());
        check(copy, round);
    }
    ::alarm(0);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGALRM}) ::signal(sig, SIG_DFL);
    EXPECT_EQ(failures, 0);
    // The damage reached the checks: a good share of the copies is refused.
    EXPECT_GT(refused, round / 20);
}

}  // namespace
}  // namespace traxel
