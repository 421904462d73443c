/*
 * Runs a script by turning each statement into a command object and executing it before the next
 * one is parsed. Dispatch looks at the first one or two tokens to choose the command class, and
 * ParseSqlStatement then lets the object parse the rest. Lexer and command work on the same
 * cursor, so where Dispatch leaves it decides where Parse begins.
 */
#include "qdr/sql/TQdrSQLProcessor.h"

#include "qdr/errors/EQdrException.h"
#include "qdr/sql/TQdrDDLAlterTable.h"
#include "qdr/sql/TQdrDDLCreateTable.h"
#include "qdr/sql/QdrDDLDropTruncate.h"
#include "qdr/sql/QdrDDLIndex.h"
#include "qdr/sql/TQdrSQLInsert.h"
#include "qdr/sql/QdrSQLSimpleStatements.h"
#include "qdr/errors/QdrErrors.h"

namespace traxel {

namespace {

[[noreturn]] void FailAt(const TToken& t, const qdrerr::TQdrError& error) {
    throw EQdrException(error, {t.Text, t.Line, t.Column});
}

[[noreturn]] void FailEndAt(const TQdrLexer& lexer, const qdrerr::TQdrError& endError) {
    const TToken& last = lexer.LastToken();
    throw EQdrException(endError, {last.Line, last.Column});
}

// Reads the object keyword after ALTER, CREATE or DROP; the cursor stays on it.
const TToken& ObjectKeyword(TQdrLexer& lexer, const qdrerr::TQdrError& endError, const qdrerr::TQdrError& wrongKind) {
    bool found = false;
    const TToken& t = lexer.NextToken(&found);
    if (!found) FailEndAt(lexer, endError);
    if (t.Kind != TQdrTokenKind::tkKeyword) FailAt(t, wrongKind);
    return t;
}

// The constructor reads the token at the lexer's cursor, so the cursor must be in its final place
// before this call.
template <typename T>
std::unique_ptr<TQdrSQLCommand> Make(TQdrLexer& lexer) {
    return std::make_unique<T>(lexer);
}

// Chooses the class and leaves the cursor where that class starts: on the first token for most
// statements, on the object keyword after ALTER, CREATE and DROP, and behind the optional TABLE
// for RENAME.
std::unique_ptr<TQdrSQLCommand> Dispatch(TQdrLexer& lexer) {
    bool found = false;
    const TToken& first = lexer.CurrentToken(&found);
    if (!found) throw EQdrException(qdrerr::kBlankStatement);
    if (first.Kind == TQdrTokenKind::tkOpenParen)
        return Make<TQdrSQLSelect>(lexer);
    if (first.Kind != TQdrTokenKind::tkKeyword) FailAt(first, qdrerr::kUnknownFirstToken);

    switch (first.KeywordNo) {
        case kw::kALTER: {
            const TToken& t = ObjectKeyword(lexer, qdrerr::kAlterEnd, qdrerr::kAlterObjectType);
            if (t.KeywordNo == kw::kTABLE) return Make<TQdrDDLAlterTable>(lexer);
            FailAt(t, qdrerr::kAlterObjectType);
        }
        case kw::kCREATE: {
            const TToken& t = ObjectKeyword(lexer, qdrerr::kCreateEnd, qdrerr::kCreateObjectType);
            if (t.KeywordNo == kw::kTABLE) return Make<TQdrDDLCreateTable>(lexer);
            // The cursor stays on UNIQUE or INDEX, whichever came first, so the command can still
            // tell the two forms apart.
            if (t.KeywordNo == kw::kINDEX || t.KeywordNo == kw::kUNIQUE) return Make<TQdrDDLCreateIndex>(lexer);
            FailAt(t, qdrerr::kCreateObjectType);
        }
        case kw::kDROP: {
            const TToken& t = ObjectKeyword(lexer, qdrerr::kDropEnd, qdrerr::kDropObjectType);
            if (t.KeywordNo == kw::kTABLE) return Make<TQdrDDLDropTable>(lexer);
            if (t.KeywordNo == kw::kINDEX) return Make<TQdrDDLDropIndex>(lexer);
            FailAt(t, qdrerr::kDropObjectType);
        }
        case kw::kRENAME: {
            const TToken& t = lexer.NextToken(&found);
            if (!found) FailEndAt(lexer, qdrerr::kRenameEnd);
            // TABLE is optional: RENAME TABLE a and RENAME a both hand over with the cursor on a.
            // If nothing follows TABLE, the command's constructor finds that out when it reads the
            // token again.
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
        // A known keyword that cannot begin a statement; words that are no keywords were refused
        // above.
        default: FailAt(first, qdrerr::kUnknownFirstKeyword);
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

// Needs lexer_, which Execute creates, and a statement selected by NextStatement.
std::unique_ptr<TQdrSQLCommand> TQdrSQLProcessor::CreateCommand() { return ParseSqlStatement(*lexer_); }

void TQdrSQLProcessor::Execute() {
    // The command goes first because it holds a reference to the lexer.
    command_.reset();
    lexer_.reset();
    rowsAffected_ = 0;
    lexer_ = std::make_unique<TQdrLexer>(text_, &params_);
    // Raised for a script without statements; a blank statement met later gets its own error in
    // Dispatch.
    if (lexer_->StatementCount() == 0) throw EQdrException(qdrerr::kBlankScript);
    while (lexer_->NextStatement()) {
        // Dropped before parsing, so LastCommand() is null if the next statement fails to parse.
        command_.reset();
        command_ = CreateCommand();
        command_->Execute(target_);
        // Reached only when the statement ran without raising; INSERTs of 2 and 3 rows add up to
        // 5.
        rowsAffected_ += command_->RowsAffected();
    }
}

}  // namespace traxel
