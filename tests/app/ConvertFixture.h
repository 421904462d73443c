#pragma once
// Shared pieces of the conversion tests: a sample set with a pristine copy
// of every file, one program session (UI services, data module, window),
// and readers of Tessera and Quader DB tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/core/SampleWriter.h"
#include "app/core/dbm1.h"
#include "app/core/main1.h"
#include "datautil/TCopyObserver.h"
#include "datautil/DBModState.h"
#include "platform/UiServices.h"
#include "support/TempDir.h"

namespace convert_test {

using namespace traxel;

// A list row of the product list for a code (rows 3 and 4 are reached by
// index, as the selection table allows).
inline int RowOf(const std::string& code) {
    if (code == "ven") return 0;
    if (code == "sa") return 2;
    if (code == "kvt") return 3;
    return 4;
}

// One program run: UI services that record messages, the data module and
// the main window created as at start-up.
struct Session {
    ScriptedUiServices ui;
    ScopedUi scoped{ui};
    Tdbm dbm;
    Tmain main{dbm};

    Session() { main.FormCreate(); }
    void Choose(const std::string& code) {
        main.lProg.ItemIndex = RowOf(code);
        main.lProgClick();
    }
    // "Öffnen (Quelle)" with the path, then "Konvertieren".
    void Convert(const std::string& code, const std::string& source) {
        Choose(code);
        ui.OpenPaths.push_back(source);
        main.btOpenClick();
        main.btConvertClick();
    }
    std::vector<std::string> MessageTexts() const {
        std::vector<std::string> out;
        for (const auto& m : ui.Messages) out.push_back(m.Text);
        return out;
    }
};

// Records the rejected records of every copy: key "file|table", where file
// is the working copy's source and table the source table.
class RejectedRecorder : public TCopyObserver {
public:
    RejectedRecorder() { SetCopyObserver(this); }
    ~RejectedRecorder() override { SetCopyObserver(nullptr); }
    void RecordRejected(TDataSet& source, int recordNo, const std::string& errorText) override;
    std::map<std::string, std::set<int>> Rejected;
    std::vector<std::string> Texts;
};

struct Rows {
    std::vector<std::string> Names;
    std::vector<std::vector<Variant>> Values;
    int Field(const std::string& name) const;  // -1 when absent (case-insensitive)
};

Rows ReadTessera(const std::string& file, const std::string& table, const std::string& password = "");
Rows ReadQuader(const std::string& file, const std::string& table);
std::vector<std::string> QuaderTables(const std::string& file);
bool SameValue(const Variant& a, const Variant& b);

// Every file below the folder with its bytes, by relative path.
std::map<std::string, std::string> Snapshot(const std::string& folder);
std::string FileBytes(const std::string& path);

// A sample set in dir/set and a pristine copy in dir/orig.
class SampleSet {
public:
    explicit SampleSet(SampleOptions options);
    std::string Set(const std::string& rel = "") const { return dir_.Path() + "/set" + (rel.empty() ? "" : "/" + rel); }
    std::string Orig(const std::string& rel = "") const { return dir_.Path() + "/orig" + (rel.empty() ? "" : "/" + rel); }
    const SampleResult& Written() const { return written_; }
    // Copies the set again into orig (after a test changed the set).
    void Keep();

private:
    TempDir dir_;
    SampleResult written_;
};

}  // namespace convert_test
