/*
 * Puts the file name and the finding into one message and throws it.
 */
#include "tsr/fs/CompoundErrors.h"

namespace traxel {

void RaiseCompoundDamage(const std::string& fileName, const std::string& detail) {
    throw EfsCompoundFileError("Compound file \"" + fileName + "\" is damaged: " + detail + ".");
}

}  // namespace traxel
