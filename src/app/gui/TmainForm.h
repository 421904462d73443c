#pragma once
// The main window: the widgets of the conversion bound to the headless
// window logic Tmain. The widgets only mirror Tmain's models and call its
// handlers; the conversion itself runs in Tmain. While a conversion runs
// the window takes no input, but paint events are let through at every
// progress report, and the status bar shows the table being copied with
// an estimate of the time left.
#include <QElapsedTimer>
#include <QMainWindow>

#include <functional>
#include <string>
#include <vector>

#include "app/core/main1.h"
#include "app/core/TCopyEstimate.h"

class QAction;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace traxel {

class TDataSet;
class TMainStatusBar;
class TTablesPanel;

class TmainForm : public QMainWindow, public TmainView {
    Q_OBJECT
public:
    explicit TmainForm(Tmain& logic, QWidget* parent = nullptr);
    ~TmainForm() override;

    Tmain& Logic() { return main_; }
    bool Running() const { return running_; }

    // Shows an opened table; the program entry points it at the browse form.
    std::function<void(TDataSet& dataSet, const std::string& caption)> ShowDataSet;
    // The "Access" and "ODBC" connections, when built in: each connects
    // and returns the source's table names; OpenOtherTable opens one.
    std::function<std::vector<std::string>(QWidget* owner)> ConnectAccess;
    std::function<std::vector<std::string>(QWidget* owner)> ConnectOdbc;
    std::function<TDataSet*(const std::string& name)> OpenOtherTable;
    // Runs before "Disconnect" closes the engine connections.
    std::function<void()> BeforeDisconnect;

    // Widgets by their form names (tests and screenshots use them).
    QTabWidget* PageControl() const { return pageControl_; }
    QListWidget* ProgList() const { return lProg_; }
    QLabel* DbLabel() const { return lDB_; }
    QLabel* SourceLabel() const { return lQuelle_; }
    QLabel* TargetLabel() const { return lZiel_; }
    QPushButton* OpenButton() const { return btOpen_; }
    QPushButton* SaveButton() const { return btSave_; }
    QPushButton* ConvertButton() const { return btConvert_; }
    QPushButton* CheckButton() const { return btCheck_; }
    QProgressBar* ProgressBar() const { return pBar_; }
    QListWidget* LogList() const { return lLog_; }
    TMainStatusBar* StatusLine() const { return statusBar_; }
    TTablesPanel* TablesPanel() const { return tables_; }
    QAction* FindAction(const QString& text) const;

    // --- handlers named as the form binds them ---
    void lProgClick(int row);
    void btOpenClick();
    void btSaveClick();
    void btConvertClick();
    void btCheckClick();
    void RestoreClick();
    void FileExitItemClick();
    void HelpAboutItemClick();
    void Homepage1Click();
    void Support1Click();
    void OnlineShop1Click();
    void Updateprfen1Click();
    void TesseraClick();
    void QuaderDbClick();
    void AccessClick();
    void OdbcClick();
    void DisconnectClick();
    // Opens a table of the connected database and shows it.
    void OpenTable(const std::string& name);

    // TmainView
    void LogLineAdded(const std::string& line) override;
    void LogCleared() override;
    void ProgressChanged(int position) override;
    void CaptionsChanged() override;
    void CopyProgress(const std::string& tableName, int recordsDone, int recordsTotal) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildPages();
    void BuildMenus();
    void SyncCaptions();
    // Runs a handler; an error that escapes is shown in the standard error box.
    void Guarded(const std::function<void()>& handler);
    void BeginRun();
    void EndRun();
    // Lets paint events through, at most every few tenths of a second.
    void LetPaint(bool force);
    void ShowTables(const std::vector<std::string>& names, const std::string& kind);

    Tmain& main_;
    QTabWidget* pageControl_ = nullptr;
    QListWidget* lProg_ = nullptr;
    QLabel* lDB_ = nullptr;
    QLabel* lQuelle_ = nullptr;
    QLabel* lZiel_ = nullptr;
    QPushButton* btOpen_ = nullptr;
    QPushButton* btSave_ = nullptr;
    QPushButton* btConvert_ = nullptr;
    QPushButton* btCheck_ = nullptr;
    QProgressBar* pBar_ = nullptr;
    QListWidget* lLog_ = nullptr;
    QPlainTextEdit* mKVT_ = nullptr;
    QToolButton* exitButton_ = nullptr;
    TMainStatusBar* statusBar_ = nullptr;
    TTablesPanel* tables_ = nullptr;
    std::string connectedKind_;  // "tsr" or "qdr" while a table list is shown

    bool running_ = false;
    TCopyEstimate estimate_;
    QElapsedTimer clock_;
    qint64 lastPaint_ = 0;
};

}  // namespace traxel
