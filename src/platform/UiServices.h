#pragma once
// Everything below the toolkit talks to the user through this interface:
// message boxes, questions, input boxes, file dialogs, the clipboard, shell
// open, printing, the message pump and the wait window. Tests install a
// scripted implementation, the command-line tool a headless one, the desktop
// program the Qt one.
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace traxel {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons as a bit set.
enum TMsgDlgBtn : unsigned {
    mbYes = 1u << 0, mbNo = 1u << 1, mbOK = 1u << 2, mbCancel = 1u << 3, mbAbort = 1u << 4,
    mbRetry = 1u << 5, mbIgnore = 1u << 6, mbAll = 1u << 7, mbNoToAll = 1u << 8, mbYesToAll = 1u << 9,
    mbHelp = 1u << 10
};
constexpr unsigned mbYesNo = mbYes | mbNo;
constexpr unsigned mbOKCancel = mbOK | mbCancel;

// Modal results, numbered as the classic platform numbers them.
enum TModalResult : int {
    mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7,
    mrAll = 8, mrNoToAll = 9, mrYesToAll = 10
};

// German captions of the message dialog kinds.
const char* MsgDlgCaption(TMsgDlgType type);

struct FileDialogRequest {
    std::string Title;
    std::string Filter;        // "Text|*.txt|Alle Dateien|*.*"
    std::string InitialDir;
    std::string FileName;      // proposed name
    std::string DefaultExt;
};

struct PrintJob {
    std::string Title;         // the print job's title
    std::string FontName;      // empty: the printer's default font
    int FontSize = 0;
    bool FixedPitch = false;
    // Page by page; a page's lines are printed top to bottom.
    std::vector<std::vector<std::string>> Pages;
};

class UiServices {
public:
    virtual ~UiServices() = default;
    // Shows a modal message; returns the modal result of the pressed button.
    virtual int MessageDlg(const std::string& text, TMsgDlgType type, unsigned buttons) = 0;
    // Input box; false when cancelled. value holds the default on entry.
    virtual bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) = 0;
    // Input box whose text is masked (a password); false when cancelled.
    // Without a user to ask (the headless services) it is cancelled.
    virtual bool PasswordQuery(const std::string& caption, const std::string& prompt, std::string& value) {
        (void)caption;
        (void)prompt;
        (void)value;
        return false;
    }
    virtual bool OpenDialog(const FileDialogRequest& request, std::string& path) = 0;
    virtual bool SaveDialog(const FileDialogRequest& request, std::string& path) = 0;
    virtual std::string ClipboardText() = 0;
    virtual void SetClipboardText(const std::string& text) = 0;
    // Opens a web address, a "mailto:" address or a document with the
    // desktop's default program; false when refused.
    virtual bool ShellOpen(const std::string& target) = 0;
    // Prints the pages on the default printer; false when there is none.
    virtual bool Print(const PrintJob& job) = 0;
    // Lets pending paint events through during a long synchronous run.
    virtual void ProcessMessages() = 0;
    // Wait window with a progress bar and a cancel button.
    virtual void BeginWait(const std::string& caption, int maximum) = 0;
    // Sets the progress; returns false when the user pressed cancel.
    virtual bool StepWait(int position, const std::string& text = "") = 0;
    virtual void EndWait() = 0;
};

// The installed implementation (the headless one until another is set).
UiServices& Ui();
// Installs an implementation; nullptr restores the headless one. The caller
// keeps ownership.
void SetUiServices(UiServices* services);

// For the command-line tool: messages go to standard error with their
// caption, questions take the configured answer, dialogs are refused, the
// clipboard is held in memory, shell open runs xdg-open.
class HeadlessUiServices : public UiServices {
public:
    int MessageDlg(const std::string& text, TMsgDlgType type, unsigned buttons) override;
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
    bool OpenDialog(const FileDialogRequest& request, std::string& path) override;
    bool SaveDialog(const FileDialogRequest& request, std::string& path) override;
    std::string ClipboardText() override { return clipboard_; }
    void SetClipboardText(const std::string& text) override { clipboard_ = text; }
    bool ShellOpen(const std::string& target) override;
    bool Print(const PrintJob& job) override;
    void ProcessMessages() override {}
    void BeginWait(const std::string&, int) override {}
    bool StepWait(int, const std::string&) override { return true; }
    void EndWait() override {}
    // Answer given to questions (mrYes or mrNo); mrNo by default, so nothing
    // destructive happens unasked.
    int QuestionAnswer = mrNo;

private:
    std::string clipboard_;
};

// For tests: records every message, answers from queues, and serves dialogs
// from scripted paths.
class ScriptedUiServices : public UiServices {
public:
    struct Shown {
        std::string Text;
        TMsgDlgType Type;
        unsigned Buttons;
    };
    std::vector<Shown> Messages;
    std::deque<int> Answers;            // modal results for MessageDlg; default mrOk / mrNo
    std::deque<std::string> Inputs;     // InputQuery and PasswordQuery answers; empty queue = cancel
    std::vector<std::string> PasswordPrompts;  // prompts of the masked input boxes, in order
    std::deque<std::string> OpenPaths;  // OpenDialog answers; empty queue = cancel
    std::deque<std::string> SavePaths;
    std::vector<FileDialogRequest> DialogRequests;
    std::vector<std::string> Opened;    // ShellOpen targets
    std::vector<PrintJob> Printed;
    std::string Clipboard;
    int ProcessMessagesCalls = 0;
    std::vector<int> WaitPositions;
    int CancelAtWaitStep = -1;          // StepWait returns false from this call on
    bool WaitActive = false;

    int MessageDlg(const std::string& text, TMsgDlgType type, unsigned buttons) override;
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
    bool PasswordQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
    bool OpenDialog(const FileDialogRequest& request, std::string& path) override;
    bool SaveDialog(const FileDialogRequest& request, std::string& path) override;
    std::string ClipboardText() override { return Clipboard; }
    void SetClipboardText(const std::string& text) override { Clipboard = text; }
    bool ShellOpen(const std::string& target) override {
        Opened.push_back(target);
        return true;
    }
    bool Print(const PrintJob& job) override {
        Printed.push_back(job);
        return true;
    }
    void ProcessMessages() override { ++ProcessMessagesCalls; }
    void BeginWait(const std::string&, int) override { WaitActive = true; }
    bool StepWait(int position, const std::string&) override;
    void EndWait() override { WaitActive = false; }
    std::string LastMessage() const { return Messages.empty() ? "" : Messages.back().Text; }
};

// Installs a scripted implementation for the lifetime of a scope.
class ScopedUi {
public:
    explicit ScopedUi(UiServices& services) { SetUiServices(&services); }
    ~ScopedUi() { SetUiServices(nullptr); }
};

}  // namespace traxel
