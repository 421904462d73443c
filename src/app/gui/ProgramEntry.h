#pragma once
// The program entry: application, title, start-up of the utilities, the
// forms in their creation order, the message loop.
#include <memory>

namespace traxel {

class Tdbm;
class Tmain;
class TmainForm;
class TAboutBox;
class TDBForm;
class TInputQueryBox;
class TdbTool;
class TAdoCommands;

// Every long-lived object of the desktop program. The data module comes
// first because the window logic holds it from its construction on; the
// forms then follow in their order: main window, browse form, selection
// box, tools dialog, information box.
struct TProgramForms {
    TProgramForms();
    ~TProgramForms();
    void ConnectAdoCommands();
    std::unique_ptr<Tdbm> dbm;
    std::unique_ptr<Tmain> logic;
    std::unique_ptr<TmainForm> window;
    std::unique_ptr<TDBForm> browse;
    std::unique_ptr<TInputQueryBox> selection;
    TdbTool* tools = nullptr;  // the toolkit's one tools dialog
    std::unique_ptr<TAboutBox> about;
    std::unique_ptr<TAdoCommands> ado;  // null when built without ODBC
};

// Runs the desktop program; "--screenshots DIR" (not listed anywhere)
// converts a sample set and writes pictures of the windows into DIR.
int RunProgram(int argc, char** argv);

}  // namespace traxel
