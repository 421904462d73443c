/*
 * Runs a conversion by driving the program's main form object without a window: the product row is
 * set and the click handlers are called in the order a user would press the buttons. CommandUi
 * stands in for the dialogs and LogView for the log window, and both wipe the progress line before
 * they write. An unknown product or a missing source ends the run before any of this is set up.
 * The outcome the form holds at the end becomes the exit status.
 */
#include "app/core/ConvertCommand.h"

#include <chrono>
#include <deque>
#include <memory>
#include <ostream>

#include "app/core/ConvertProgress.h"
#include "app/core/ProductProfiles.h"
#include "app/core/dbm1.h"
#include "app/core/main1.h"
#include "platform/OsFile.h"
#include "util/Paths.h"

namespace traxel {

namespace {

// Messages go to the message stream with their caption; the open dialogs
// answer with the paths given on the command line, in turn.
class CommandUi : public HeadlessUiServices {
public:
    CommandUi(std::ostream& messages, std::deque<std::string> paths, TConvertProgress* progress)
        : messages_(messages), paths_(std::move(paths)), progress_(progress) {}
    int MessageDlg(const std::string& text, TMsgDlgType type, unsigned buttons) override {
        if (progress_) progress_->Clear();
        messages_ << MsgDlgCaption(type) << ": " << text << std::endl;
        // Nobody is there to ask, so a message with a Yes button gets the preset QuestionAnswer
        // and the others count as confirmed with OK.
        if (buttons & mbYes) return QuestionAnswer;
        return mrOk;
    }
    bool OpenDialog(const FileDialogRequest&, std::string& path) override {
        // With no path left the dialog reports false, as if it had been cancelled.
        if (paths_.empty()) return false;
        path = paths_.front();
        paths_.pop_front();
        return true;
    }

private:
    std::ostream& messages_;
    std::deque<std::string> paths_;
    TConvertProgress* progress_;
};

// Log lines to the log stream; the progress line (when there is one) is
// wiped before each, so it never ends up inside the log.
class LogView : public TmainView {
public:
    LogView(std::ostream& log, TConvertProgress* progress) : log_(log), progress_(progress) {}
    void LogLineAdded(const std::string& line) override {
        if (progress_) progress_->Clear();
        log_ << line << std::endl;
    }
    void CopyProgress(const std::string& tableName, int recordsDone, int recordsTotal) override {
        if (!progress_) return;
        // A steady clock does not jump when the system time is set, so differences between two
        // reports stay usable for the rate.
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        progress_->Update(tableName, recordsDone, recordsTotal, seconds);
    }

private:
    std::ostream& log_;
    TConvertProgress* progress_;
};

int ExitStatus(TRunOutcome outcome) {
    if (outcome == TRunOutcome::roConverted) return kConvertOk;
    if (outcome == TRunOutcome::roVerificationWarning) return kConvertVerificationWarning;
    // Outcomes not named above count as failed, so a newly added one cannot pass for success.
    return kConvertFailed;
}

}  // namespace

int ProductRowOf(const std::string& code) {
    // The first row without a code ends the list. An empty code therefore never matches and gives
    // -1.
    for (int row = 0; !ProductCodeOfRow(row).empty(); ++row)
        if (ProductCodeOfRow(row) == code) return row;
    return -1;
}

int RunConvertCommand(const TConvertRequest& request, std::ostream& log, std::ostream& messages) {
    const int row = ProductRowOf(request.Product);
    if (row < 0) {
        messages << "Unbekanntes Produkt: " << request.Product << " (ven, kvt, rb oder sa)" << std::endl;
        return kConvertFailed;
    }
    const std::string source = AbsolutePath(request.Source);
    if (!FileExists(source)) {
        messages << "Quelldatei nicht gefunden: " << source << std::endl;
        return kConvertFailed;
    }
    std::deque<std::string> paths{source};
    // OpenDialog hands the paths out in this order, so the source must come first. The target is
    // queued under the same condition as the btSaveClick call below; the two must stay in step.
    if (!request.Target.empty()) paths.push_back(AbsolutePath(request.Target));
    std::unique_ptr<TConvertProgress> progress;
    if (request.Progress) progress = std::make_unique<TConvertProgress>(*request.Progress);
    CommandUi ui(messages, paths, progress.get());
    ScopedUi scoped(ui);

    Tdbm dbm;
    bool asked = false;
    std::string password;
    dbm.OnTablePassword = [&](const std::string&, std::string& answer) {
        // Only the first request reads the password; later tables get the same answer. An empty
        // one returns false, and asked keeps it from being read again.
        if (!asked && request.ReadPassword) password = request.ReadPassword();
        asked = true;
        answer = password;
        return !answer.empty();
    };
    Tmain main(dbm);
    LogView view(log, progress.get());
    // Attached before FormCreate, so that lines logged from there on reach the log stream.
    main.SetView(&view);
    main.FormCreate();
    // The handler takes no row, so the index must be set before it is called.
    main.lProg.ItemIndex = row;
    main.lProgClick();
    main.btOpenClick();
    if (!request.Target.empty()) main.btSaveClick();
    main.btConvertClick();
    if (progress) progress->Clear();
    password.assign(password.size(), '\0');
    password.clear();
    // Written for failed runs too. If writing fails, the error leaves this function and no exit
    // status is returned.
    if (!request.ReportPath.empty()) main.Report().WriteJson(request.ReportPath);
    return ExitStatus(main.LastOutcome());
}

}  // namespace traxel
