#pragma once
// START TRANSACTION, COMMIT [... FLUSH ...] and ROLLBACK: they reach the
// transaction operations of the query's database.
#include "qdr/sql/TQdrSQLCommand.h"

namespace traxel {

class TQdrSQLStartTransaction : public TQdrSQLCommand {
public:
    using TQdrSQLCommand::TQdrSQLCommand;
    void Parse() override;
    void Execute(TQdrSQLTarget& target) override { target.StartTransaction(); }
    std::string ClassName() const override { return "TQdrSQLStartTransaction"; }
};

class TQdrSQLCommit : public TQdrSQLCommand {
public:
    using TQdrSQLCommand::TQdrSQLCommand;
    // The word FLUSH anywhere after COMMIT asks for the file buffers to be
    // written to disk.
    void Parse() override;
    void Execute(TQdrSQLTarget& target) override { target.Commit(flush_); }
    std::string ClassName() const override { return "TQdrSQLCommit"; }
    bool Flush() const { return flush_; }

private:
    bool flush_ = false;
};

class TQdrSQLRollback : public TQdrSQLCommand {
public:
    using TQdrSQLCommand::TQdrSQLCommand;
    void Parse() override { Next(); }
    void Execute(TQdrSQLTarget& target) override { target.Rollback(); }
    std::string ClassName() const override { return "TQdrSQLRollback"; }
};

// SELECT, UPDATE and DELETE belong to the query processor, which this engine
// does not carry: they are recognised and refused with a native error.
class TQdrSQLUnsupported : public TQdrSQLCommand {
public:
    TQdrSQLUnsupported(TQdrLexer& lexer, std::string what, const qdrerr::TQdrError& error, std::string className)
        : TQdrSQLCommand(lexer), what_(std::move(what)), error_(error), className_(std::move(className)) {}
    void Parse() override;
    void Execute(TQdrSQLTarget&) override {}
    std::string ClassName() const override { return className_; }

private:
    std::string what_;
    qdrerr::TQdrError error_;
    std::string className_;
};

// The statement objects of the refused statements, named as the dispatcher
// knows them.
class TQdrSQLSelect : public TQdrSQLUnsupported {
public:
    explicit TQdrSQLSelect(TQdrLexer& lexer);
};

class TQdrSQLUpdate : public TQdrSQLUnsupported {
public:
    explicit TQdrSQLUpdate(TQdrLexer& lexer);
};

class TQdrSQLDelete : public TQdrSQLUnsupported {
public:
    explicit TQdrSQLDelete(TQdrLexer& lexer);
};

}  // namespace traxel
