#pragma once
// Shared set-up of the toolkit tests: one QApplication on the offscreen
// platform, a private settings folder, scripted UI services, and small
// client datasets built in the test.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "datautil/DBModState.h"
#include "platform/TClientDataSet.h"
#include "platform/UiServices.h"
#include "support/TempDir.h"
#include "toolkit/dbTool1.h"

namespace traxel::toolkittest {

inline QApplication& App() {
    // The settings folder goes when the process ends (every test runs in
    // a process of its own, so a folder left behind would pile up).
    static TempDir settings;
    static const bool prepared = [] {
        setenv("XDG_CONFIG_HOME", settings.Path().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return true;
    }();
    (void)prepared;
    static int argc = 1;
    static char name[] = "toolkit_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A client dataset with the fields Nr (integer), Name, Ort (texts), Betrag
// (float), Notiz (memo) and Daten (BLOB), and n records: Nr = i, Name =
// "Name" + i, Ort alternating "Bern" / "Basel", Betrag = i * 1.5.
inline std::unique_ptr<TClientDataSet> People(int n) {
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add("Nr", TFieldType::ftInteger);
    ds->FieldDefs().Add("Name", TFieldType::ftString, 30);
    ds->FieldDefs().Add("Ort", TFieldType::ftString, 20);
    ds->FieldDefs().Add("Betrag", TFieldType::ftFloat);
    ds->FieldDefs().Add("Notiz", TFieldType::ftMemo);
    ds->FieldDefs().Add("Daten", TFieldType::ftBlob);
    ds->CreateDataSet();
    for (int i = 1; i <= n; ++i) {
        ds->Append();
        ds->FieldByName("Nr").SetAsInteger(i);
        ds->FieldByName("Name").SetAsString("Name" + std::to_string(i));
        ds->FieldByName("Ort").SetAsString(i % 2 ? "Bern" : "Basel");
        ds->FieldByName("Betrag").SetAsFloat(i * 1.5);
        ds->Post();
    }
    ds->First();
    return ds;
}

// Fixture: the application, scripted UI services, an empty log, and the
// tools dialog driven by a script instead of a user.
class ToolkitTest : public ::testing::Test {
protected:
    // Widgets of derived fixtures need the application before they exist.
    ToolkitTest() { App(); }
    void SetUp() override {
        App();
        SetUiServices(&ui);
        ModuleDBLog().Clear();
        SetDBLog(nullptr);
        TdbTool::ModalHook = [this](TdbTool& tool) {
            ++dialogRuns;
            shownPage = tool.PageControl->currentWidget();
            if (!script) return int(QDialog::Rejected);
            script(tool);
            return tool.result();
        };
    }
    void TearDown() override {
        TdbTool::ModalHook = nullptr;
        SetUiServices(nullptr);
    }
    // What the "user" does in the tools dialog; the dialog's result is
    // whatever the page's action set.
    std::function<void(TdbTool&)> script;
    ScriptedUiServices ui;
    int dialogRuns = 0;
    QWidget* shownPage = nullptr;
};

}  // namespace traxel::toolkittest
