#pragma once
// Shared state of the dataset utilities: the log list every caught dataset
// error goes to, the last error text, the error flag of the command
// dispatcher, and the switch that lets the table copy write auto-increment
// fields.
#include <exception>
#include <string>
#include <vector>

namespace traxel {

// A list of text lines that can be appended to. The main window puts its log
// list box behind this interface; the module keeps a plain list of its own.
class TStrings {
public:
    virtual ~TStrings() = default;
    virtual void Add(const std::string& line) = 0;
    virtual int Count() const = 0;
    virtual std::string Get(int index) const = 0;
    virtual void Clear() = 0;
};

class TStringList : public TStrings {
public:
    void Add(const std::string& line) override { Lines.push_back(line); }
    int Count() const override { return int(Lines.size()); }
    std::string Get(int index) const override { return Lines.at(size_t(index)); }
    void Clear() override { Lines.clear(); }
    std::vector<std::string> Lines;
};

// The log list in use: the module's own list until SetDBLog points it
// elsewhere.
TStrings& DBLog();
// Points the log at another list (the main window's); nullptr returns to the
// module's own list, which stays allocated but is not written meanwhile.
void SetDBLog(TStrings* list);
// The module's own list, whatever DBLog points at.
TStringList& ModuleDBLog();

// Message of the last error caught by CopyRecords or DataSetCommand.
extern std::string LastDBError;
// Set by DataSetCommand when it caught an error.
extern bool DBErrorFlag;
// Set by DataSetCommand when the error it caught was a failure of the
// storage (IsStorageFailure), which the table copy must not take for a
// refused record; the error itself is kept for the copy to raise again.
extern std::exception_ptr LastDBStorageFailure;
// When true, CopyRecords also writes into auto-increment target fields.
extern bool CopyAutoInc;

}  // namespace traxel
