/*
 * Decides once per session which string order index keys use, and refuses later tables that ask
 * for another. Select resolves a driver name through ModulePath to a file in the driver folder,
 * hands that path to the installed loader and keeps the collation it returns. The choice is stored
 * only after loading has succeeded, so a refused first table leaves it open for the next one.
 */
#include "tsr/index/TTsrLanguageDriverSession.h"

#include <cctype>
#include <filesystem>

#include "platform/CodePage.h"
#include "platform/RunningProgram.h"
#include "tsr/errors/TsrReasons.h"

namespace traxel {

namespace {

constexpr const char* kModulePrefix = "TsrLDr60.";

std::string RunningProgramFolder() {
    const std::string program = RunningProgramPath();
    if (program.empty()) return ".";
    return std::filesystem::path(program).parent_path().string();
}

}  // namespace

bool IsPlainDriverName(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

std::string DefaultLanguageDriverFolder() { return RunningProgramFolder() + "/drivers"; }

TTsrLanguageDriverSession::TTsrLanguageDriverSession(std::string driverFolder) : folder_(std::move(driverFolder)) {}

std::string TTsrLanguageDriverSession::ModulePath(const std::string& driverName) const {
    // A plain name cannot climb out of the driver folder or name another file.
    if (!IsPlainDriverName(driverName)) return "";
    std::error_code ec;
    // The error_code form gives an empty range when the folder cannot be opened, so a missing
    // folder ends in "" like a missing module.
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
        std::string file = entry.path().filename().string();
        if (SameText(file, kModulePrefix + driverName) && entry.is_regular_file(ec)) return entry.path().string();
    }
    return "";
}

// The reason is recorded in both modes, so LastReason still tells of a failure that repair mode
// answered with 0.
int TTsrLanguageDriverSession::Refuse(int reason, bool repairMode) {
    reason_ = reason;
    return repairMode ? 0 : -reason;
}

int TTsrLanguageDriverSession::Select(const std::string& driverName, bool repairMode) {
    reason_ = 0;
    if (fixed_) {
        if (SameText(driverName, name_)) return 0;
        return Refuse(tsr_reason::MixedLanguageDrivers, repairMode);
    }
    // An empty name settles the session too: collation_ stays null, and a table that names a
    // driver afterwards is refused as mixed.
    if (driverName.empty()) {
        fixed_ = true;
        name_.clear();
        collation_.reset();
        return 0;
    }
    std::string path = ModulePath(driverName);
    std::unique_ptr<TTsrKeyCollation> loaded;
    if (!path.empty() && loader_) loaded = loader_(path);
    if (!loaded) return Refuse(tsr_reason::LanguageDriverNotFound, repairMode);
    fixed_ = true;
    name_ = driverName;
    collation_ = std::move(loaded);
    return 0;
}

}  // namespace traxel
