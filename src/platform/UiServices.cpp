/*
 * Keeps one process-wide pointer to the services that messages and dialogs go through, and
 * implements two sets that need no screen. Ui() looks at the pointer on each call, so a newly
 * installed object serves the next Ui() call and must stay alive while it is installed. The
 * headless set answers questions from a configured value, while the scripted one records messages,
 * password prompts and file dialog requests and takes its replies from the front of queues.
 */
#include "platform/UiServices.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace traxel {

namespace {
HeadlessUiServices& DefaultUi() {
    static HeadlessUiServices ui;
    return ui;
}
UiServices* gUi = nullptr;
}  // namespace

const char* MsgDlgCaption(TMsgDlgType type) {
    switch (type) {
        case TMsgDlgType::mtWarning: return "Warnung";
        case TMsgDlgType::mtError: return "Fehler";
        case TMsgDlgType::mtInformation: return "Informationen";
        case TMsgDlgType::mtConfirmation: return "Bestätigen";
        case TMsgDlgType::mtCustom: return "";
    }
    return "";
}

UiServices& Ui() { return gUi ? *gUi : DefaultUi(); }
void SetUiServices(UiServices* services) { gUi = services; }

int HeadlessUiServices::MessageDlg(const std::string& text, TMsgDlgType type, unsigned buttons) {
    std::string caption = MsgDlgCaption(type);
    std::cerr << (caption.empty() ? std::string() : caption + ": ") << text << std::endl;
    // Yes or No outranks OK and Cancel: mbYesNo | mbCancel returns QuestionAnswer, mbOKCancel
    // returns mrOk, and mbCancel alone returns mrCancel.
    if (buttons & (mbYes | mbNo)) return QuestionAnswer;
    if (buttons & mbOK) return mrOk;
    return mrCancel;
}

bool HeadlessUiServices::InputQuery(const std::string&, const std::string&, std::string&) { return false; }
bool HeadlessUiServices::OpenDialog(const FileDialogRequest&, std::string&) { return false; }
bool HeadlessUiServices::SaveDialog(const FileDialogRequest&, std::string&) { return false; }

bool HeadlessUiServices::ShellOpen(const std::string& target) {
    if (target.empty()) return false;
    // The target is passed as one argument to the opener, never through a
    // shell, so its text cannot become a command.
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        execlp("xdg-open", "xdg-open", target.c_str(), static_cast<char*>(nullptr));
        // Reached only when execlp fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent, and the non-zero code makes the parent return false.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool HeadlessUiServices::Print(const PrintJob&) { return false; }

int ScriptedUiServices::MessageDlg(const std::string& text, TMsgDlgType type, unsigned buttons) {
    Messages.push_back({text, type, buttons});
    if (!Answers.empty()) {
        int a = Answers.front();
        Answers.pop_front();
        return a;
    }
    // With no scripted answer left, OK wins, then the declining button: mbYesNo gives mrNo.
    if (buttons & mbOK) return mrOk;
    if (buttons & mbNo) return mrNo;
    return mrCancel;
}

bool ScriptedUiServices::InputQuery(const std::string&, const std::string&, std::string& value) {
    if (Inputs.empty()) return false;
    value = Inputs.front();
    Inputs.pop_front();
    return true;
}

bool ScriptedUiServices::PasswordQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    PasswordPrompts.push_back(prompt);
    // The answer comes from the same Inputs queue as plain input boxes, so a test must queue both
    // kinds in the order they are asked.
    return InputQuery(caption, prompt, value);
}

bool ScriptedUiServices::OpenDialog(const FileDialogRequest& request, std::string& path) {
    DialogRequests.push_back(request);
    if (OpenPaths.empty()) return false;
    path = OpenPaths.front();
    OpenPaths.pop_front();
    return true;
}

bool ScriptedUiServices::SaveDialog(const FileDialogRequest& request, std::string& path) {
    DialogRequests.push_back(request);
    if (SavePaths.empty()) return false;
    path = SavePaths.front();
    SavePaths.pop_front();
    return true;
}

bool ScriptedUiServices::StepWait(int position, const std::string&) {
    WaitPositions.push_back(position);
    // The current call is already counted here: with CancelAtWaitStep = 3, calls 1 and 2 return
    // true and call 3 onwards returns false. A negative value never cancels.
    return CancelAtWaitStep < 0 || int(WaitPositions.size()) < CancelAtWaitStep;
}

}  // namespace traxel
