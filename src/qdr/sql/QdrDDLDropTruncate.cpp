#include "qdr/sql/QdrDDLDropTruncate.h"

#include "platform/Exception.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/sql/SqlErrors.h"

namespace traxel {

void TQdrDDLDropTable::Parse() {
    // The cursor stands on TABLE.
    Next();
    if (IsKw(kw::kIF)) {
        NextExpect(0, 0, "");
        if (!IsKw(kw::kEXISTS)) FailExpected(sqlerr::kDropTableIfExists, "EXISTS");
        Next();
    }
    ParseTableReference();
    ExpectStatementEnd();
}

void TQdrDDLDropTable::Execute(TQdrSQLTarget& target) {
    if (!target.TableExists(table_)) return;
    try {
        target.DeleteTable(table_);
    } catch (const std::exception& e) {
        throw EQdrException(sqlerr::kErrorDroppingTableText, {std::string(e.what())}, sqlerr::kErrorDroppingTable);
    }
}

void TQdrDDLTruncateTable::Parse() {
    // The cursor stands on TRUNCATE.
    Next();
    if (IsKw(kw::kTABLE)) Next();
    ParseTableReference();
    ExpectStatementEnd();
}

void TQdrDDLTruncateTable::Execute(TQdrSQLTarget& target) {
    try {
        if (!target.TableExists(table_))
            throw EDatabaseError(FormatMessage1(sqlerr::kTableNotFoundText, table_.TableName));
        target.EmptyTable(table_);
    } catch (const std::exception& e) {
        throw EQdrException(sqlerr::kErrorTruncatingTableText, {std::string(e.what())},
                            sqlerr::kErrorTruncatingTable);
    }
}

}  // namespace traxel
