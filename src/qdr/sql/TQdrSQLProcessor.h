#pragma once
// The SQL processor of a query: runs a whole script. The text is split by
// the lexer first (a lexical error anywhere stops everything before any
// statement runs); then the statements are parsed and run one by one, each
// completely before the next is parsed. An error stops the script there:
// earlier statements stay done, later ones are never parsed.
#include <cstdint>
#include <memory>
#include <string>

#include "qdr/sql/TQdrLexer.h"
#include "qdr/sql/TQdrSQLCommand.h"
#include "qdr/sql/TQdrSQLParams.h"
#include "qdr/sql/TQdrSQLTarget.h"

namespace traxel {

class TQdrSQLProcessor {
public:
    // target is the query's database; it must outlive the processor.
    explicit TQdrSQLProcessor(TQdrSQLTarget& target);
    virtual ~TQdrSQLProcessor();

    void SetText(const std::string& text) { text_ = text; }
    const std::string& Text() const { return text_; }
    TQdrSQLParams& Params() { return params_; }
    bool RequestLive = false;
    bool InMemory = false;

    // Runs every statement; no statement of this engine yields a cursor.
    void Execute();
    int64_t RowsAffected() const { return rowsAffected_; }
    // The statement object of the last statement that was parsed (kept until
    // the next execution).
    const TQdrSQLCommand* LastCommand() const { return command_.get(); }

protected:
    // Creates the statement object for the lexer's current statement and
    // parses it (the dispatch on its first tokens).
    virtual std::unique_ptr<TQdrSQLCommand> CreateCommand();

private:
    TQdrSQLTarget& target_;
    std::string text_;
    TQdrSQLParams params_;
    std::unique_ptr<TQdrLexer> lexer_;
    std::unique_ptr<TQdrSQLCommand> command_;
    int64_t rowsAffected_ = 0;
};

// The processor a query of a local database makes.
class TQdrLocalSQLProcessor : public TQdrSQLProcessor {
public:
    using TQdrSQLProcessor::TQdrSQLProcessor;
};

// Parses one statement of a lexer positioned on it, without running it.
std::unique_ptr<TQdrSQLCommand> ParseSqlStatement(TQdrLexer& lexer);

}  // namespace traxel
