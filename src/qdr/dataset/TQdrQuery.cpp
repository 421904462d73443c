/*
 * Runs an SQL script kept as lines of text. Prepare joins the lines and builds a target on the
 * query's database, then a processor on that target. Execute makes both afresh inside a DBUse
 * scope, runs the script and drops them again, whether it succeeds or throws. The affected-row
 * count is read from the processor while one exists and from a saved copy afterwards, so it
 * outlasts the run.
 */
#include "qdr/dataset/TQdrQuery.h"

#include "platform/Exception.h"
#include "platform/TextLines.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/dataset/TQdrLocalCursor.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/dataset/TQdrDatabaseSQLTarget.h"
#include "qdr/sql/TQdrSQLProcessor.h"

namespace traxel {

namespace {
constexpr size_t kMinimumTextLength = 2;
}  // namespace

TQdrQuery::TQdrQuery() = default;

TQdrQuery::~TQdrQuery() {
    // The processor was built on the target, so it is destroyed first.
    processor_.reset();
    target_.reset();
}

std::string TQdrQuery::Text() const {
    std::string text;
    for (const auto& line : sql_) text += line + "\n";
    return text;
}

void TQdrQuery::SetSQL(const std::vector<std::string>& lines) {
    Close();
    Unprepare();
    sql_ = lines;
}

void TQdrQuery::SetSQLText(const std::string& text) { SetSQL(SplitLines(text, TLastLineEnd::StartsEmptyLine)); }

void TQdrQuery::Prepare() {
    // A prepared query keeps its processor, so a later change of RequestLive has no effect until
    // Unprepare or Execute makes a new one.
    if (processor_) return;
    if (Active()) throw EQdrException(qdrerr::kQueryPrepareOpen);
    rowsAffected_ = -1;
    std::string text = Text();
    // Text ends each line with a newline, so a single empty line has length 1 and is refused,
    // while a one-character line has length 2 and passes.
    if (text.size() < kMinimumTextLength) throw EQdrException(qdrerr::kQueryStatementTooShort);
    TQdrDatabase* db = Database();
    if (!db) throw EDatabaseError("Cannot perform this operation on a closed database");
    target_ = std::make_unique<TQdrDatabaseSQLTarget>(*db, SessionName());
    processor_ = std::make_unique<TQdrLocalSQLProcessor>(*target_);
    processor_->RequestLive = RequestLive;
    processor_->InMemory = InMemory();
    processor_->SetText(text);
}

void TQdrQuery::Unprepare() {
    // The count has to be taken before the processor goes. Without a processor the saved count
    // stays, so a repeated call does not lose it.
    if (processor_) rowsAffected_ = processor_->RowsAffected();
    processor_.reset();
    target_.reset();
}

void TQdrQuery::Execute() {
    CheckInactive();
    // Declared ahead of the processor's creation, so the scope ends only after Unprepare has
    // dropped the processor and target.
    DBUse use(*this, TQdrDBFlag::dbfExecSQL);
    if (sql_.empty()) throw EQdrException(qdrerr::kQueryNoStatement);
    // The processor works on the connection of this run: it is made anew
    // for each execution, so it never outlives the database session.
    Unprepare();
    try {
        Prepare();
        processor_->Execute();
    } catch (...) {
        Unprepare();
        throw;
    }
    Unprepare();
}

int64_t TQdrQuery::RowsAffected() const { return processor_ ? processor_->RowsAffected() : rowsAffected_; }

std::unique_ptr<TQdrLocalCursor> TQdrQuery::CreateCursor() {
    // No statement of this engine yields a result set.
    throw EQdrException(qdrerr::kQueryNoStatement);
}

}  // namespace traxel
