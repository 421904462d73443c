/*
 * Parses and runs DROP TABLE and TRUNCATE. Parse fills table_ and insists on the end of the
 * statement; Execute then works on table_ through the target, so Parse has to succeed first. A
 * standard exception caught in Execute is rethrown as an EQdrException that carries its text.
 */
#include "qdr/sql/QdrDDLDropTruncate.h"

#include "platform/Exception.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/errors/QdrErrors.h"

namespace traxel {

void TQdrDDLDropTable::Parse() {
    // The cursor stands on TABLE.
    Next();
    if (IsKw(kw::kIF)) {
        NextRequired();
        if (!IsKw(kw::kEXISTS)) FailExpected(qdrerr::kDropTableIfExists, "EXISTS");
        Next();
    }
    ParseTableReference();
    ExpectStatementEnd();
}

void TQdrDDLDropTable::Execute(TQdrSQLTarget& target) {
    // This check stands before the try, so an error it raises itself leaves Execute without the
    // dropping-table wrapper.
    if (!target.TableExists(table_)) return;
    try {
        target.DeleteTable(table_);
    } catch (const std::exception& e) {
        throw EQdrException(qdrerr::kErrorDroppingTable, {std::string(e.what())});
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
            throw EDatabaseError(FormatMessage1(qdrerr::kTableNotFoundText, table_.TableName));
        target.EmptyTable(table_);
    } catch (const std::exception& e) {
        throw EQdrException(qdrerr::kErrorTruncatingTable, {std::string(e.what())});
    }
}

}  // namespace traxel
