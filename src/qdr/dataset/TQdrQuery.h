#pragma once
// A dataset over an SQL text: Execute runs the whole script through the
// SQL processor against the query's database.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qdr/dataset/TQdrDataSet.h"

namespace traxel {

class TQdrCatalogSQLTarget;
class TQdrLocalSQLProcessor;

class TQdrQuery : public TQdrDataSet {
public:
    TQdrQuery();
    ~TQdrQuery() override;
    std::string ClassName() const override { return "TQdrQuery"; }

    const std::vector<std::string>& SQL() const { return sql_; }
    // Changing the text closes and unprepares the query.
    void SetSQL(const std::vector<std::string>& lines);
    void SetSQLText(const std::string& text);
    bool ParamCheck = true;
    bool RequestLive = false;

    void Prepare();
    void Unprepare();
    bool Prepared() const { return processor_ != nullptr; }
    // Runs the script; the database stays attached only for the run.
    void Execute();
    int64_t RowsAffected() const;

protected:
    std::unique_ptr<TQdrLocalCursor> CreateCursor() override;

private:
    std::string Text() const;
    std::vector<std::string> sql_;
    std::unique_ptr<TQdrCatalogSQLTarget> target_;
    std::unique_ptr<TQdrLocalSQLProcessor> processor_;
    int64_t rowsAffected_ = -1;
};

}  // namespace traxel
