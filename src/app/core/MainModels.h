#pragma once
// Plain models of the main window's controls: the state a widget shows,
// without the widget. The desktop window mirrors them; the command-line
// tool and the tests read them directly.
#include <functional>
#include <string>
#include <vector>

#include "datautil/DBModState.h"
#include "platform/UiServices.h"

namespace traxel {

// The items and the selection of a list box. It is a TStrings, so the data
// module's log (DBLog) and table list can point at it; every added line
// and every clear is reported to the window through OnAdd and OnClear.
class TListBoxModel : public TStrings {
public:
    void Add(const std::string& line) override {
        Items.push_back(line);
        if (OnAdd) OnAdd(line);
    }
    int Count() const override { return int(Items.size()); }
    std::string Get(int index) const override { return Items.at(size_t(index)); }
    void Clear() override {
        Items.clear();
        ItemIndex = -1;
        if (OnClear) OnClear();
    }

    std::vector<std::string> Items;
    int ItemIndex = -1;  // selected row, -1 for none
    bool Visible = true;
    std::function<void(const std::string& line)> OnAdd;
    std::function<void()> OnClear;
};

struct TLabelModel {
    std::string Caption;
};

struct TButtonModel {
    std::string Caption;
    bool Enabled = true;
};

// Range 0 to 100, moved in steps of 10.
struct TProgressBarModel {
    int Min = 0;
    int Max = 100;
    int Step = 10;
    int Position = 0;
};

// An open dialog's settings; Execute runs it through the UI services.
struct TOpenDialogModel {
    FileDialogRequest Request;
    std::string FileName;  // the chosen path after a confirmed run
    bool HideReadOnly = false;
    bool FileMustExist = false;
    bool Resizable = false;
    bool Execute();
};

}  // namespace traxel
