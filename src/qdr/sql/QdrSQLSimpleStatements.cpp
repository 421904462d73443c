#include "qdr/sql/QdrSQLSimpleStatements.h"

#include "qdr/errors/EQdrException.h"
#include "qdr/sql/SqlErrors.h"

namespace traxel {

void TQdrSQLStartTransaction::Parse() {
    // The cursor stands on START.
    Next();
    if (!Found()) FailEnd(sqlerr::kStartEnd);
    if (!IsKw(kw::kTRANSACTION)) FailExpected(sqlerr::kStartTransactionWord, "TRANSACTION");
    Next();
    ExpectStatementEnd();
}

void TQdrSQLCommit::Parse() {
    // The cursor stands on COMMIT.
    for (Next(); Found(); Next())
        if (IsKw(kw::kFLUSH)) flush_ = true;
}

void TQdrSQLUnsupported::Parse() {
    throw EQdrException(sqlerr::kNotSupportedText, {what_}, code_);
}

TQdrSQLSelect::TQdrSQLSelect(TQdrLexer& lexer)
    : TQdrSQLUnsupported(lexer, "SELECT", sqlerr::kSelectNotSupported, "TQdrSQLSelect") {}

TQdrSQLUpdate::TQdrSQLUpdate(TQdrLexer& lexer)
    : TQdrSQLUnsupported(lexer, "UPDATE", sqlerr::kUpdateNotSupported, "TQdrSQLUpdate") {}

TQdrSQLDelete::TQdrSQLDelete(TQdrLexer& lexer)
    : TQdrSQLUnsupported(lexer, "DELETE", sqlerr::kDeleteNotSupported, "TQdrSQLDelete") {}

}  // namespace traxel
