/*
 * Runs command words such as "open", "next", "editadd" or "post" against a dataset and turns
 * errors into a false result. DataSetCommand resets the shared error state, lowers the word and
 * gives it to a CommandRun, which tries the steps in a fixed order: opening, moving, editing,
 * posting and deleting. A caught error goes to LastDBError and the log. PostPending and
 * DeleteAllRecords work on the dataset directly and leave that shared error state alone.
 */
#include "datautil/DataSetCommand.h"

#include "datautil/DBModState.h"
#include "platform/CodePage.h"
#include "platform/TDataSet.h"
#include "util/Messages.h"
#include "util/TextSearch.h"

namespace traxel {

namespace {

bool IsEditing(const TDataSet& ds) {
    return ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert;
}

bool Is(const std::string& word, std::string_view list) { return InList(word, list, false); }

// The steps of the dispatcher. Returns through `result`; `done` ends the
// sequence early, as the steps that "return" do.
class CommandRun {
public:
    CommandRun(TDataSet& ds, const std::string& word) : ds_(ds), word_(word) {}

    // Only the opening words work on a closed dataset; after them, one that is not active ends the
    // run with the result so far, so "next" on a closed dataset gives false.
    bool Run() {
        if (OpenSteps()) return result_;
        if (!ds_.Active()) return result_;
        if (MoveSteps()) return result_;
        if (EditSteps()) return result_;
        PostSteps();
        return result_;
    }

private:
    // The return value true means that the sequence is over, not that the command succeeded:
    // Done(false) ends it with the result false.
    bool Done(bool value) {
        result_ = value;
        return true;
    }

    bool OpenSteps() {
        if (word_ == "open") {
            // An open dataset is left as it is and still counts as success.
            if (!ds_.Active()) ds_.Open();
            result_ = ds_.Active();
        }
        if (word_ == "reopen") {
            ds_.Close();
            ds_.Open();
            result_ = ds_.Active();
        }
        if (word_ == "reopenx") {
            std::string bookmark;
            // A closed dataset has no position to keep, so the bookmark stays empty and the word
            // acts like "open".
            if (ds_.Active()) {
                bookmark = ds_.GetBookmark();
                ds_.Close();
            }
            ds_.Open();
            if (!bookmark.empty()) {
                try {
                    ds_.GotoBookmark(bookmark);
                } catch (const Exception&) {
                    // the record may be gone; staying on the first one is fine
                }
            }
            result_ = ds_.Active();
        }
        return false;
    }

    bool MoveSteps() {
        if (word_ == "cancel") {
            ds_.Cancel();
            result_ = ds_.Active();
        }
        if (word_ == "refresh") {
            ds_.Refresh();
            result_ = ds_.Active();
        }
        if (word_ == "refreshx") {
            // Datasets of the ADO family do not re-read on refresh; they
            // are opened again instead, keeping the position.
            if (ds_.ClassName().rfind("TADO", 0) == 0) {
                // The inner call leaves an error text in LastDBError, where the outer call finds
                // it after Run and shows it if asked to.
                result_ = DataSetCommand(&ds_, "reopenx", false);
            } else {
                ds_.Refresh();
                result_ = ds_.Active();
            }
        }
        if (word_ == "first") {
            if (ds_.Bof()) return Done(false);
            ds_.First();
            result_ = true;
        }
        if (word_ == "prior") {
            if (ds_.Bof()) return Done(false);
            ds_.Prior();
            // The result tells whether a record was reached. A step back from the first record
            // sets Bof and gives false; "next" does the same with Eof.
            result_ = !ds_.Bof();
        }
        if (word_ == "next") {
            if (ds_.Eof()) return Done(false);
            ds_.Next();
            result_ = !ds_.Eof();
        }
        if (word_ == "last") {
            if (ds_.Eof()) return Done(false);
            ds_.Last();
            result_ = true;
        }
        return false;
    }

    bool EditSteps() {
        if (Is(word_, "edit,update,editadd,editnew")) {
            if (!ds_.CanModify()) return Done(false);
            // A record already being edited or inserted is kept as it is, so repeated edit words
            // are harmless and pending input is not disturbed.
            if (ds_.Modified() || IsEditing(ds_)) return Done(true);
            if (ds_.RecordCount() > 0) {
                ds_.Edit();
                return Done(true);
            }
            // An empty dataset goes on: "editadd" and "editnew" append.
        }
        // This must stay below the edit block: "editnew" gets here only when there was no record
        // to edit, while "new" appends in either case.
        if (Is(word_, "new,editnew")) word_ = "app";
        if (Is(word_, "ins,insert")) {
            if (!ds_.CanModify()) return Done(false);
            ds_.Insert();
            result_ = true;
        }
        // "editadd" arrives here only for an empty dataset. "edit" and "update" match nothing from
        // here on and end with false.
        if (Is(word_, "add,app,append,new,neu,editadd")) {
            if (!ds_.CanModify()) return Done(false);
            ds_.Append();
            result_ = true;
        }
        return false;
    }

    void PostSteps() {
        if (word_ == "cancel") {
            ds_.Cancel();
            result_ = true;
        }
        if (word_ == "post") {
            // With nothing pending there is no Post and the result is true, since the dataset is
            // not in an editing state.
            if (ds_.Modified() || IsEditing(ds_)) ds_.Post();
            result_ = !IsEditing(ds_);
        }
        if (word_ == "postx") {
            // Differs from "post" in two ways: the result is true only if Post was really called,
            // and an inserted record without changes is not posted.
            if (ds_.Modified() || ds_.State() == TDataSetState::dsEdit) {
                ds_.Post();
                result_ = true;
            }
        }
        if (Is(word_, "del,del1")) {
            // Checked before the question, so the user is not asked about a record that cannot be
            // deleted.
            if (!ds_.CanModify() || ds_.RecordCount() < 1) {
                result_ = false;
                return;
            }
            // "del" asks the user first; "del1" deletes without asking.
            if (word_ == "del" && !AskYes("Datensatz löschen?")) {
                result_ = false;
                return;
            }
            ds_.Delete();
            result_ = true;
        }
    }

    TDataSet& ds_;
    std::string word_;
    bool result_ = false;
};

}  // namespace

bool DataSetCommand(TDataSet* dataSet, const std::string& command, bool showErrors) {
    // Reset before the argument check, so even a call that does nothing leaves no error of an
    // earlier command behind.
    LastDBError.clear();
    DBErrorFlag = false;
    LastDBStorageFailure = nullptr;
    if (command.empty() || !dataSet) return false;
    std::string word = AnsiLowerCase(command);
    if (word == "apost") word = "refreshx";
    bool result = false;
    try {
        CommandRun run(*dataSet, word);
        result = run.Run();
    } catch (const Exception& e) {
        LastDBError = e.Message();
        // The exception pointer keeps the error object alive after this handler ends, so it can be
        // raised again later.
        if (e.IsStorageFailure()) LastDBStorageFailure = std::current_exception();
    }
    if (!LastDBError.empty()) {
        result = false;
        // The flag lets a caller tell a command that failed with an error from one that merely
        // gave false, such as "next" at the end.
        DBErrorFlag = true;
        DBLog().Add(LastDBError);
        if (showErrors) ShowError(Variant(LastDBError));
    }
    return result;
}

// False means either that nothing was pending or, with raise off, that Post failed.
bool PostPending(TDataSet& dataSet, bool cancelOnError, bool raise) {
    if (!dataSet.Active()) return false;
    if (!dataSet.Modified() && !IsEditing(dataSet)) return false;
    try {
        dataSet.Post();
        return true;
    } catch (const Exception&) {
        if (cancelOnError) {
            try {
                dataSet.Cancel();
            } catch (const Exception&) {
            }
        }
        // The inner handler has ended by now, so this raises the error of Post again, not one from
        // Cancel.
        if (raise) throw;
        return false;
    }
}

int DeleteAllRecords(TDataSet* dataSet, bool report) {
    if (!dataSet || !dataSet->CanModify()) return 0;
    int deleted = 0;
    dataSet->First();
    // Every pass either deletes a record or steps over one, so the loop
    // ends after at most twice the records there were.
    int guard = 2 * dataSet->RecordCount() + 2;
    while (!dataSet->Eof() && guard-- > 0) {
        try {
            // No Next follows a successful delete: the loop counts on the following record
            // becoming the current one.
            dataSet->Delete();
            ++deleted;
        } catch (const Exception&) {
            try {
                dataSet->Cancel();
            } catch (const Exception&) {
            }
            // Steps over the record that could not be deleted; otherwise the loop would try the
            // same one until the guard ran out.
            dataSet->Next();
        }
    }
    if (report) ShowMsg(Variant(std::to_string(deleted) + " gelöscht"), "i");
    return deleted;
}

}  // namespace traxel
