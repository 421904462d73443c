#include "qdr/sql/TQdrSQLProcessor.h"

#include "qdr/errors/EQdrException.h"
#include "qdr/sql/TQdrDDLAlterTable.h"
#include "qdr/sql/TQdrDDLCreateTable.h"
#include "qdr/sql/QdrDDLDropTruncate.h"
#include "qdr/sql/QdrDDLIndex.h"
#include "qdr/sql/TQdrSQLInsert.h"
#include "qdr/sql/QdrSQLSimpleStatements.h"
#include "qdr/sql/SqlErrors.h"

namespace traxel {

namespace {

[[noreturn]] void FailAt(const TToken& t, const char* message, int32_t code) {
    throw EQdrException(message, {t.Text, t.Line, t.Column}, code);
}

[[noreturn]] void FailEndAt(const TQdrLexer& lexer, int32_t code) {
    const TToken& last = lexer.LastToken();
    throw EQdrException(sqlerr::kUnexpectedEndText, {last.Line, last.Column}, code);
}

// Reads the object keyword after ALTER, CREATE or DROP; the cursor stays on it.
const TToken& ObjectKeyword(TQdrLexer& lexer, int32_t endCode, int32_t wrongCode) {
    bool found = false;
    const TToken& t = lexer.NextToken(&found);
    if (!found) FailEndAt(lexer, endCode);
    if (t.Kind != TQdrTokenKind::tkKeyword) FailAt(t, sqlerr::kObjectTypeExpectedText, wrongCode);
    return t;
}

template <typename T>
std::unique_ptr<TQdrSQLCommand> Make(TQdrLexer& lexer) {
    return std::make_unique<T>(lexer);
}

std::unique_ptr<TQdrSQLCommand> Dispatch(TQdrLexer& lexer) {
    bool found = false;
    const TToken& first = lexer.CurrentToken(&found);
    if (!found) throw EQdrException(sqlerr::kBlankCommandText, sqlerr::kBlankStatement);
    if (first.Kind == TQdrTokenKind::tkOpenParen)
        return Make<TQdrSQLSelect>(lexer);
    if (first.Kind != TQdrTokenKind::tkKeyword) FailAt(first, sqlerr::kSqlTokenExpectedText, sqlerr::kUnknownFirstToken);

    switch (first.KeywordNo) {
        case kw::kALTER: {
            const TToken& t = ObjectKeyword(lexer, sqlerr::kAlterEnd, sqlerr::kAlterObjectType);
            if (t.KeywordNo == kw::kTABLE) return Make<TQdrDDLAlterTable>(lexer);
            FailAt(t, sqlerr::kObjectTypeExpectedText, sqlerr::kAlterObjectType);
        }
        case kw::kCREATE: {
            const TToken& t = ObjectKeyword(lexer, sqlerr::kCreateEnd, sqlerr::kCreateObjectType);
            if (t.KeywordNo == kw::kTABLE) return Make<TQdrDDLCreateTable>(lexer);
            if (t.KeywordNo == kw::kINDEX || t.KeywordNo == kw::kUNIQUE) return Make<TQdrDDLCreateIndex>(lexer);
            FailAt(t, sqlerr::kObjectTypeExpectedText, sqlerr::kCreateObjectType);
        }
        case kw::kDROP: {
            const TToken& t = ObjectKeyword(lexer, sqlerr::kDropEnd, sqlerr::kDropObjectType);
            if (t.KeywordNo == kw::kTABLE) return Make<TQdrDDLDropTable>(lexer);
            if (t.KeywordNo == kw::kINDEX) return Make<TQdrDDLDropIndex>(lexer);
            FailAt(t, sqlerr::kObjectTypeExpectedText, sqlerr::kDropObjectType);
        }
        case kw::kRENAME: {
            const TToken& t = lexer.NextToken(&found);
            if (!found) FailEndAt(lexer, sqlerr::kRenameEnd);
            if (TQdrLexer::IsKeyword(t, kw::kTABLE)) lexer.NextToken();
            return Make<TQdrDDLRenameTable>(lexer);
        }
        case kw::kINSERT: return Make<TQdrSQLInsert>(lexer);
        case kw::kTRUNCATE: return Make<TQdrDDLTruncateTable>(lexer);
        case kw::kSTART: return Make<TQdrSQLStartTransaction>(lexer);
        case kw::kCOMMIT: return Make<TQdrSQLCommit>(lexer);
        case kw::kROLLBACK: return Make<TQdrSQLRollback>(lexer);
        case kw::kSELECT: return Make<TQdrSQLSelect>(lexer);
        case kw::kUPDATE: return Make<TQdrSQLUpdate>(lexer);
        case kw::kDELETE: return Make<TQdrSQLDelete>(lexer);
        default: FailAt(first, sqlerr::kSqlTokenExpectedText, sqlerr::kUnknownFirstKeyword);
    }
}

}  // namespace

std::unique_ptr<TQdrSQLCommand> ParseSqlStatement(TQdrLexer& lexer) {
    std::unique_ptr<TQdrSQLCommand> command = Dispatch(lexer);
    command->Parse();
    return command;
}

TQdrSQLProcessor::TQdrSQLProcessor(TQdrSQLTarget& target) : target_(target) {}

TQdrSQLProcessor::~TQdrSQLProcessor() = default;

std::unique_ptr<TQdrSQLCommand> TQdrSQLProcessor::CreateCommand() { return ParseSqlStatement(*lexer_); }

void TQdrSQLProcessor::Execute() {
    command_.reset();
    lexer_.reset();
    rowsAffected_ = 0;
    lexer_ = std::make_unique<TQdrLexer>(text_, &params_);
    if (lexer_->StatementCount() == 0) throw EQdrException(sqlerr::kBlankCommandText, sqlerr::kBlankScript);
    while (lexer_->NextStatement()) {
        command_.reset();
        command_ = CreateCommand();
        command_->Execute(target_);
        rowsAffected_ += command_->RowsAffected();
    }
}

}  // namespace traxel
