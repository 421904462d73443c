/*
 * Parses the transaction statements and refuses SELECT, UPDATE and DELETE. A refused statement
 * throws from Parse, so its empty Execute is not reached after it.
 */
#include "qdr/sql/QdrSQLSimpleStatements.h"

#include "qdr/errors/EQdrException.h"
#include "qdr/errors/QdrErrors.h"

namespace traxel {

void TQdrSQLStartTransaction::Parse() {
    // The cursor stands on START.
    Next();
    // A lone START gets its own end error; the test below then deals only with a wrong word.
    if (!Found()) FailEnd(qdrerr::kStartEnd);
    if (!IsKw(kw::kTRANSACTION)) FailExpected(qdrerr::kStartTransactionWord, "TRANSACTION");
    Next();
    ExpectStatementEnd();
}

// Reads every remaining token, so words other than FLUSH are passed over without an error.
void TQdrSQLCommit::Parse() {
    // The cursor stands on COMMIT.
    for (Next(); Found(); Next())
        if (IsKw(kw::kFLUSH)) flush_ = true;
}

void TQdrSQLUnsupported::Parse() {
    throw EQdrException(error_, {what_});
}

TQdrSQLSelect::TQdrSQLSelect(TQdrLexer& lexer)
    : TQdrSQLUnsupported(lexer, "SELECT", qdrerr::kSelectNotSupported, "TQdrSQLSelect") {}

TQdrSQLUpdate::TQdrSQLUpdate(TQdrLexer& lexer)
    : TQdrSQLUnsupported(lexer, "UPDATE", qdrerr::kUpdateNotSupported, "TQdrSQLUpdate") {}

TQdrSQLDelete::TQdrSQLDelete(TQdrLexer& lexer)
    : TQdrSQLUnsupported(lexer, "DELETE", qdrerr::kDeleteNotSupported, "TQdrSQLDelete") {}

}  // namespace traxel
