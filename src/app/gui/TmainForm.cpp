// Construction and layout of the main window.
#include "app/gui/TmainForm.h"

#include <QAction>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/gui/TMainStatusBar.h"
#include "app/gui/TTablesPanel.h"
#include "platform/qt/QtUiServices.h"

namespace traxel {

namespace {

// This size is in pixels, while the list font below is sized in points, so only the list font
// scales with the screen's DPI setting.
constexpr int kDbLabelPixelSize = 16;
constexpr int kProgListFontPoints = 10;
constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 520;

// The style hint and the fixed pitch steer Qt to another monospaced font where Courier New is not
// installed, so that text aligned with spaces in the product rows stays aligned.
QFont ProductListFont() {
    QFont font(QStringLiteral("Courier New"), kProgListFontPoints);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

QFont DbLabelFont() {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(kDbLabelPixelSize);
    font.setBold(true);
    return font;
}

// Sets the object name and returns the same pointer with its own type, so a widget can be created,
// named and stored in one expression.
template <typename Widget>
Widget* Named(Widget* w, const char* name) {
    w->setObjectName(QString::fromUtf8(name));
    return w;
}

}  // namespace

// The order matters: BuildPages and BuildMenus create the widgets, then the status bar and the
// dock are added, and only then is the form attached to the logic as its view. Anything the logic
// reports during FormCreate therefore finds its widgets in place. The logic is held by reference
// and must outlive the form.
TmainForm::TmainForm(Tmain& logic, QWidget* parent) : QMainWindow(parent), main_(logic) {
    setObjectName(QStringLiteral("main"));
    resize(kWindowWidth, kWindowHeight);
    BuildPages();
    BuildMenus();
    statusBar_ = new TMainStatusBar(this);
    setStatusBar(statusBar_);
    tables_ = new TTablesPanel(this);
    addDockWidget(Qt::RightDockWidgetArea, tables_);
    // The panel is a child of this window and goes away with it, so the captured pointer stays
    // valid for as long as the panel can call it.
    tables_->OnOpen = [this](const std::string& name) { OpenTable(name); };
    // A QElapsedTimer has no meaningful reading before it is started, so it runs before the logic
    // can call back into the form.
    clock_.start();

    // FormCreate: the page control fills the client area, "DB" is shown,
    // the tab of tabCrea hidden, the log of the table copy is lLog.
    main_.SetView(this);
    // FormCreate comes before the lines below because they copy what it may have set: the active
    // tab, the visibility of the second tab and the captions.
    main_.FormCreate();
    // The indexes follow the order of the addTab calls in BuildPages: 0 is tabDB, 1 is tabCrea.
    // Both lines here must change if a page is inserted before them.
    pageControl_->setCurrentIndex(main_.tabDBActive ? 0 : 1);
    pageControl_->setTabVisible(1, main_.tabCreaTabVisible);
    SyncCaptions();
}

// Detaches the form first, while its widgets still exist, so the logic, which lives on, keeps no
// pointer to a destroyed view.
TmainForm::~TmainForm() { main_.SetView(nullptr); }

// Lays out tabDB as a grid of three columns and six rows (0 to 5) and adds tabCrea as a second
// page with a plain text field. Rows and progress range are read from the logic's models here,
// before FormCreate runs; captions and enabled states are left to SyncCaptions.
void TmainForm::BuildPages() {
    pageControl_ = Named(new QTabWidget(this), "PageControl1");
    setCentralWidget(pageControl_);

    auto* tabDB = Named(new QWidget(pageControl_), "tabDB");
    auto* grid = new QGridLayout(tabDB);
    lProg_ = Named(new QListWidget(tabDB), "lProg");
    lProg_->setFont(ProductListFont());
    for (const std::string& row : main_.lProg.Items) lProg_->addItem(ToQ(row));
    // Limits the list to four rows plus the frame at top and bottom: rows of 18 pixels and a frame
    // of 1 give 4 * 18 + 2 = 74. Font and rows must be set before this, since sizeHintForRow
    // returns -1 for a row that does not exist.
    lProg_->setMaximumHeight(lProg_->sizeHintForRow(0) * 4 + 2 * lProg_->frameWidth());
    connect(lProg_, &QListWidget::currentRowChanged, this, [this](int row) {
        // Qt reports row -1 when the list has no current item; that is not a choice of a product
        // and is not passed on.
        if (row >= 0) lProgClick(row);
    });
    grid->addWidget(lProg_, 0, 0, 1, 3);

    auto* caption = new QLabel(QStringLiteral("Datenbank  konvertieren:"), tabDB);
    lDB_ = Named(new QLabel(tabDB), "lDB");
    lDB_->setFont(DbLabelFont());
    grid->addWidget(caption, 1, 0);
    grid->addWidget(lDB_, 1, 1, 1, 2);

    btOpen_ = Named(new QPushButton(tabDB), "btOpen");
    lQuelle_ = Named(new QLabel(tabDB), "lQuelle");
    btSave_ = Named(new QPushButton(tabDB), "btSave");
    lZiel_ = Named(new QLabel(tabDB), "lZiel");
    for (QLabel* l : {lQuelle_, lZiel_}) l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(btOpen_, 2, 0);
    grid->addWidget(lQuelle_, 2, 1, 1, 2);
    grid->addWidget(btSave_, 3, 0);
    grid->addWidget(lZiel_, 3, 1, 1, 2);
    connect(btOpen_, &QPushButton::clicked, this, [this] { btOpenClick(); });
    connect(btSave_, &QPushButton::clicked, this, [this] { btSaveClick(); });

    btConvert_ = Named(new QPushButton(tabDB), "btConvert");
    connect(btConvert_, &QPushButton::clicked, this, [this] { btConvertClick(); });
    btCheck_ = Named(new QPushButton(tabDB), "btCheck");
    connect(btCheck_, &QPushButton::clicked, this, [this] { btCheckClick(); });
    pBar_ = Named(new QProgressBar(tabDB), "pBar");
    pBar_->setRange(main_.pBar.Min, main_.pBar.Max);
    pBar_->setValue(main_.pBar.Position);
    grid->addWidget(btConvert_, 4, 0);
    grid->addWidget(btCheck_, 4, 1);
    grid->addWidget(pBar_, 4, 2);

    lLog_ = Named(new QListWidget(tabDB), "lLog");
    grid->addWidget(lLog_, 5, 0, 1, 3);
    // The log row takes all spare height and the last column all spare width, so the log and the
    // progress bar grow with the window while the buttons keep their size.
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(2, 1);
    pageControl_->addTab(tabDB, QStringLiteral("DB"));

    auto* tabCrea = Named(new QWidget(pageControl_), "tabCrea");
    auto* creaLayout = new QVBoxLayout(tabCrea);
    mKVT_ = Named(new QPlainTextEdit(tabCrea), "mKVT");
    creaLayout->addWidget(mKVT_);
    pageControl_->addTab(tabCrea, QStringLiteral("tabCrea"));
}

void TmainForm::BuildMenus() {
    // Creates a menu entry and ties it to a member function of the form. The inner lambda copies
    // both the form pointer and the handler, so the connection stays valid after this helper has
    // gone out of scope.
    auto add = [this](QMenu* menu, const char* text, void (TmainForm::*handler)()) {
        QAction* action = menu->addAction(QString::fromUtf8(text));
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return action;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Datei"));
    add(file, "Alte Datenbank wiederherstellen...", &TmainForm::RestoreClick);
    file->addSeparator();
    add(file, "&Beenden", &TmainForm::FileExitItemClick);
    QMenu* db = menuBar()->addMenu(QStringLiteral("Datenbank"));
    add(db, "Tessera", &TmainForm::TesseraClick);
    add(db, "Quader DB", &TmainForm::QuaderDbClick);
    add(db, "Access", &TmainForm::AccessClick);
    add(db, "ODBC", &TmainForm::OdbcClick);
    db->addSeparator();
    add(db, "Disconnect", &TmainForm::DisconnectClick);
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Hilfe"));
    add(help, "&Info...", &TmainForm::HelpAboutItemClick);
    help->addSeparator();
    add(help, "Home&page", &TmainForm::Homepage1Click);
    add(help, "&Support", &TmainForm::Support1Click);
    add(help, "&Online Shop", &TmainForm::OnlineShop1Click);
    add(help, "Update prüfen...", &TmainForm::Updateprfen1Click);

    QToolBar* tools = addToolBar(QStringLiteral("ToolBar1"));
    tools->setObjectName(QStringLiteral("ToolBar1"));
    tools->setMovable(false);
    exitButton_ = Named(new QToolButton(tools), "ToolButton4");
    exitButton_->setText(QStringLiteral("Exit"));
    exitButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(exitButton_, &QToolButton::clicked, this, [this] { FileExitItemClick(); });
    tools->addWidget(exitButton_);
}

// Searches the entries directly below each top-level menu, in menu bar order, and returns the
// first match or null. The text must match exactly, with its "&" and dots: "&Info..." is found,
// "Info..." is not.
QAction* TmainForm::FindAction(const QString& text) const {
    for (QAction* menu : menuBar()->actions())
        if (menu->menu())
            for (QAction* a : menu->menu()->actions())
                if (a->text() == text) return a;
    return nullptr;
}

// Copies captions and enabled states one way, from the logic's models to the widgets. It needs the
// widgets of BuildPages; a text set directly on one of these widgets is overwritten at the next
// call.
void TmainForm::SyncCaptions() {
    setWindowTitle(ToQ(main_.Caption));
    lDB_->setText(ToQ(main_.lDB.Caption));
    lQuelle_->setText(ToQ(main_.lQuelle.Caption));
    lZiel_->setText(ToQ(main_.lZiel.Caption));
    btOpen_->setText(ToQ(main_.btOpen.Caption));
    btOpen_->setEnabled(main_.btOpen.Enabled);
    btSave_->setText(ToQ(main_.btSave.Caption));
    btSave_->setEnabled(main_.btSave.Enabled);
    btConvert_->setText(ToQ(main_.btConvert.Caption));
    btConvert_->setEnabled(main_.btConvert.Enabled);
    btCheck_->setText(ToQ(main_.btCheck.Caption));
    btCheck_->setEnabled(main_.btCheck.Enabled);
}

}  // namespace traxel
