#pragma once
// Small datasets for the utilities' tests: client datasets built from a
// field list, and a variant whose class name, defaults and auto-increment
// behave like an engine's.
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "datautil/DBModState.h"
#include "platform/TClientDataSet.h"
#include "platform/UiServices.h"
#include "support/TempDir.h"

namespace traxel::testing {

struct FieldSpec {
    std::string name;
    TFieldType type;
    int size = 0;
};

// A client dataset that can pose as an engine's table: another class name,
// declared defaults set when a record starts, and an auto-increment field
// numbered on post when it has no value.
class TestTable : public TClientDataSet {
public:
    std::string Class = "TClientDataSet";
    std::vector<std::pair<std::string, Variant>> Defaults;
    std::string ClassName() const override { return Class; }

protected:
    void InternalInitRecord() override {
        for (auto& [name, value] : Defaults) SetBufferValue(FieldByName(name).Index(), value);
    }
    void InternalPost() override {
        for (int i = 0; i < FieldCount(); ++i)
            if (Fields(i).DataType() == TFieldType::ftAutoInc && BufferValue(i).IsClear())
                SetBufferValue(i, Variant(int64_t(++lastAutoInc_)));
        TClientDataSet::InternalPost();
    }

private:
    int lastAutoInc_ = 1000;
};

inline std::unique_ptr<TestTable> MakeTable(std::initializer_list<FieldSpec> fields, const std::string& cls = "TClientDataSet") {
    auto t = std::make_unique<TestTable>();
    t->Class = cls;
    for (const FieldSpec& f : fields) t->FieldDefs().Add(f.name, f.type, f.size);
    t->CreateDataSet();
    return t;
}

// Appends one record with the values in field order (Null() leaves a field empty).
inline void AddRow(TDataSet& ds, std::initializer_list<Variant> values) {
    ds.Append();
    int i = 0;
    for (const Variant& v : values) {
        if (!v.IsClear()) ds.Fields(i).SetValue(v);
        ++i;
    }
    ds.Post();
}

// Every record's values as text, in order, "|" between fields.
inline std::vector<std::string> Dump(TDataSet& ds) {
    std::vector<std::string> rows;
    ds.First();
    while (!ds.Eof()) {
        std::string r;
        for (int i = 0; i < ds.FieldCount(); ++i) r += (i ? "|" : "") + ds.Fields(i).AsString();
        rows.push_back(r);
        ds.Next();
    }
    return rows;
}

// Clears the module's log before and after a test.
struct LogReset {
    LogReset() {
        SetDBLog(nullptr);
        ModuleDBLog().Clear();
        LastDBError.clear();
        DBErrorFlag = false;
        CopyAutoInc = false;
    }
    ~LogReset() { CopyAutoInc = false; ModuleDBLog().Clear(); }
    const std::vector<std::string>& Lines() const { return ModuleDBLog().Lines; }
};

}  // namespace traxel::testing
