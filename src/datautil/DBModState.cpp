/*
 * Holds the utilities' shared state; the list given to SetDBLog is not owned and must outlive its
 * use as target.
 */
#include "datautil/DBModState.h"

namespace traxel {

std::string LastDBError;
bool DBErrorFlag = false;
std::exception_ptr LastDBStorageFailure;
bool CopyAutoInc = false;

namespace {
TStrings* gLogTarget = nullptr;
}

TStringList& ModuleDBLog() {
    static TStringList list;
    return list;
}

TStrings& DBLog() { return gLogTarget ? *gLogTarget : ModuleDBLog(); }

void SetDBLog(TStrings* list) { gLogTarget = list; }

}  // namespace traxel
