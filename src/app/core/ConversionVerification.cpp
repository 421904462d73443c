/*
 * Checks a finished copy against what the copy itself reported. The tallies are first merged into
 * one entry per target table, then the new file is opened once and its tables are counted through
 * that connection by database name. Judge compares the count with the sums. Errors on the way
 * become warnings of the tables concerned, and a table is verified only when Judge has run and
 * found nothing to warn about.
 */
#include "app/core/ConversionVerification.h"

#include <atomic>
#include <exception>

#include "platform/CodePage.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/dataset/TQdrTable.h"

namespace traxel {

namespace {

std::string Prefix(const std::string& table) { return "Tabelle " + table + ": "; }

// Sums the tallies per target table (names compare without regard to case).
std::vector<TTableVerification> Combine(const std::vector<TTableTally>& tallies) {
    std::vector<TTableVerification> tables;
    for (const TTableTally& t : tallies) {
        TTableVerification* v = nullptr;
        for (TTableVerification& existing : tables)
            if (SameText(existing.Table, t.Table)) v = &existing;
        if (!v) {
            tables.emplace_back();
            // Taken after emplace_back, because growing the vector may move its elements and leave
            // older pointers dangling.
            v = &tables.back();
            v->Table = t.Table;
        }
        // Rows held before the copy may be given in one tally per table only. With 5 existing rows
        // and copies of 100 and 50, 155 are expected; repeating the 5 in the second tally would
        // make it 160.
        v->Expected += t.Existing + t.Posted;
        v->Read += t.Read;
        v->Posted += t.Posted;
        v->Failed += t.Failed;
        v->Skipped += t.Skipped;
    }
    return tables;
}

void Judge(TTableVerification& v) {
    if (v.Found != v.Expected)
        v.Warnings.push_back(Prefix(v.Table) + std::to_string(v.Found) + " Datensätze in der neuen Datenbank, " +
                             std::to_string(v.Expected) + " erwartet");
    // Independent of the count in the file: 10 read with 8 posted, 1 failed and none skipped
    // leaves one record unexplained, even if the file holds just what was expected.
    if (v.Read != v.Posted + v.Failed + v.Skipped)
        v.Warnings.push_back(Prefix(v.Table) + std::to_string(v.Read) + " gelesen, aber " + std::to_string(v.Posted) +
                             " gespeichert, " + std::to_string(v.Failed) + " abgelehnt und " +
                             std::to_string(v.Skipped) + " ohne Werte übergangen");
    v.Verified = v.Warnings.empty();
}

int64_t CountRecords(const std::string& databaseName, const std::string& table) {
    TQdrTable t;
    t.SetDatabaseName(databaseName);
    t.SetTableName(table);
    t.ReadOnly = true;
    t.Open();
    // Walk the table's pages rather than trust a stored counter: a damaged
    // counter is one of the faults this check is there to find.
    const int64_t n = t.CountRecordsByWalk();
    t.Close();
    return n;
}

std::string UniqueDatabaseName() {
    // Tables find their database by name, so each call gets a name of its own; the atomic counter
    // keeps names distinct across threads.
    static std::atomic<int> counter{0};
    return "ConversionVerification" + std::to_string(++counter);
}

}  // namespace

bool TConversionVerification::AllVerified() const {
    for (const TTableVerification& t : Tables)
        if (!t.Verified) return false;
    // With no tables at all the answer is true.
    return true;
}

std::vector<std::string> TConversionVerification::Warnings() const {
    std::vector<std::string> all;
    for (const TTableVerification& t : Tables) all.insert(all.end(), t.Warnings.begin(), t.Warnings.end());
    return all;
}

TConversionVerification VerifyConversion(const std::string& targetFile, const std::vector<TTableTally>& tallies) {
    TConversionVerification result;
    result.Tables = Combine(tallies);
    TQdrDatabase db;
    const std::string name = UniqueDatabaseName();
    std::string fileError;
    try {
        db.SetDatabaseName(name);
        db.SetDatabaseFileName(targetFile);
        db.ReadOnly = true;
        db.Open();
    } catch (const std::exception& e) {
        // Kept rather than raised, so that the loop below can put the reason into each table's
        // warnings.
        fileError = e.what();
    }
    for (TTableVerification& v : result.Tables) {
        if (!fileError.empty()) {
            v.Warnings.push_back(Prefix(v.Table) + "die neue Datenbank kann nicht geöffnet werden: " + fileError);
            // Skips Judge, so Found stays -1 and Verified stays false.
            continue;
        }
        try {
            v.Found = CountRecords(name, v.Table);
            Judge(v);
        } catch (const std::exception& e) {
            v.Warnings.push_back(Prefix(v.Table) + "kann in der neuen Datenbank nicht gelesen werden: " + e.what());
        }
    }
    try {
        db.Close();
    } catch (...) {
        // Read-only: closing cannot lose anything.
    }
    return result;
}

}  // namespace traxel
