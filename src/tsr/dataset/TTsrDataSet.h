#pragma once
// The dataset base of Tessera tables: the properties every Tessera dataset
// carries (the database it belongs to, its Tessera field definitions, the
// progress event of long operations).
#include <functional>
#include <string>

#include "platform/TDataSet.h"
#include "tsr/dataset/TTsrFieldDefs.h"

namespace traxel {

class TTsrDataSet : public TDataSet {
public:
    // Percentage done of a long operation (restructuring).
    using ProgressEvent = std::function<void(TTsrDataSet& dataSet, int percent)>;

    std::string DatabaseName;
    std::string Version;  // stored text, no effect on reading
    bool AutoCalcFields = true;
    ProgressEvent OnProgress;
    // The table's check constraints and foreign keys, read on open and
    // handed to a restructuring.
    std::vector<TConstraint> Constraints;
    std::vector<TTsrForeignKeyDef> ForeignKeyDefs;

    TTsrFieldDefs& FieldDefsTsr() { return fieldDefsTsr_; }
    const TTsrFieldDefs& FieldDefsTsr() const { return fieldDefsTsr_; }

protected:
    TTsrFieldDefs fieldDefsTsr_;
};

}  // namespace traxel
