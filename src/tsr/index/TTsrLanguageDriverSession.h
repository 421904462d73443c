#pragma once
// The session's choice of string order for index keys. A table may name a
// language driver, a separate module "TsrLDr60.<name>" with its own string
// comparison; the first table opened fixes the session's driver (an empty
// name: the built-in key collation), and a table naming another driver is
// refused (reason 147).
//
// Driver modules run code, so they are looked up only in the program's own
// driver folder (by default the folder "drivers" beside the program), never
// in a database's folder, and only for plain names of letters, digits and
// "_". Loading itself goes through a loader that the program installs; this
// build installs none, so every named driver fails like a driver that cannot
// be loaded (reason 138). In repair mode these failures are ignored and the
// session keeps its current comparison.
#include <functional>
#include <memory>
#include <string>

#include "tsr/index/TTsrKeyCollation.h"

namespace traxel {

// Letters, digits and "_" only, not empty.
bool IsPlainDriverName(const std::string& name);
// "<folder of the running program>/drivers".
std::string DefaultLanguageDriverFolder();

class TTsrLanguageDriverSession {
public:
    // Loads a module by path; nullptr when it cannot be loaded, lacks an
    // entry point, is too old (version 599 or below) or fails the test
    // comparison.
    using Loader = std::function<std::unique_ptr<TTsrKeyCollation>(const std::string& modulePath)>;

    explicit TTsrLanguageDriverSession(std::string driverFolder = DefaultLanguageDriverFolder());

    void SetLoader(Loader loader) { loader_ = std::move(loader); }
    const std::string& DriverFolder() const { return folder_; }

    // Called for each table opened: 0, or -138 (not loadable), -147 (another
    // driver than the session's). Repair mode answers 0 and keeps the
    // current comparison.
    int Select(const std::string& driverName, bool repairMode);

    // The session's string order; nullptr means the built-in key collation.
    const TTsrKeyCollation* Collation() const { return collation_.get(); }
    bool Fixed() const { return fixed_; }
    const std::string& DriverName() const { return name_; }
    int LastReason() const { return reason_; }

    // The module file a driver name stands for, or "" when the name is not a
    // plain name or the driver folder holds no such file.
    std::string ModulePath(const std::string& driverName) const;

private:
    int Refuse(int reason, bool repairMode);

    std::string folder_;
    Loader loader_;
    bool fixed_ = false;
    std::string name_;
    std::unique_ptr<TTsrKeyCollation> collation_;
    int reason_ = 0;
};

}  // namespace traxel
