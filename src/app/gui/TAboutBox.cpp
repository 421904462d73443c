/*
 * Builds the information box once and refills its labels each time it is shown, so later changes
 * to the settings, caption or number appear without a new box. The program caption and number live
 * outside the object, and AboutExec changes them before running the registered box. That box is
 * found through AboutBoxInstance, which stays null until the program entry sets it.
 */
#include "app/gui/TAboutBox.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QVBoxLayout>

#include <functional>

#include "app/gui/WebLinks.h"
#include "platform/qt/QtUiServices.h"
#include "util/TApplication.h"
#include "util/Messages.h"
#include "util/StartUp.h"

namespace traxel {

namespace {

constexpr int kLogoHeight = 64;
constexpr int kRedLineHeight = 2;

// A label that opens an address when clicked.
QLabel* LinkLabel(QWidget* parent, std::function<std::string()> target) {
    auto* label = new QLabel(parent);
    label->setCursor(Qt::PointingHandCursor);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setProperty("traxelLink", true);
    QObject::connect(label, &QLabel::linkActivated, label, [target](const QString&) { ShellOpen(target()); });
    return label;
}

// Rich text with one link covering the whole caption, so a click anywhere
// on the label opens it.
QString LinkText(const std::string& caption, bool underline) {
    // Escaping keeps an ampersand or angle bracket in the caption from being read as markup. Both
    // values are filled in by one arg call, so a "%1" inside the caption stays as it is.
    return QStringLiteral("<a href=\"#\" style=\"color:blue;text-decoration:%1\">%2</a>")
        .arg(underline ? QStringLiteral("underline") : QStringLiteral("none"), ToQ(caption).toHtmlEscaped());
}

}  // namespace

// The text is created on the first call, so it can be used regardless of the order in which static
// objects start. The returned reference is also how callers set it.
std::string& AboutNumberText() {
    static std::string text;
    return text;
}

// Returns a reference to the pointer itself, so assigning to the result registers or removes the
// box. The box is not owned through it.
TAboutBox*& AboutBoxInstance() {
    static TAboutBox* box = nullptr;
    return box;
}

TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("Info"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto* layout = new QVBoxLayout(this);

    // White area behind the maker's logo, a thin red line under it.
    auto* logo = new QFrame(this);
    logo->setAutoFillBackground(true);
    logo->setStyleSheet(QStringLiteral("background:white"));
    logo->setMinimumHeight(kLogoHeight);
    auto* logoLayout = new QVBoxLayout(logo);
    maker_ = new QLabel(logo);
    maker_->setAlignment(Qt::AlignCenter);
    logoLayout->addWidget(maker_);
    layout->addWidget(logo);
    auto* redLine = new QFrame(this);
    redLine->setFixedHeight(kRedLineHeight);
    redLine->setStyleSheet(QStringLiteral("background:red"));
    layout->addWidget(redLine);

    program_ = new QLabel(this);
    program_->setObjectName(QStringLiteral("ProgramLabel"));
    number_ = new QLabel(this);
    number_->setObjectName(QStringLiteral("NumberLabel"));
    homepage_ = LinkLabel(this, [] { return HomepageAddress(); });
    homepage_->setObjectName(QStringLiteral("HomepageLabel"));
    memo_ = new QPlainTextEdit(this);
    memo_->setReadOnly(true);
    memo_->setFrameShape(QFrame::NoFrame);
    // Limits the memo to about four lines of its current font; longer text scrolls.
    memo_->setMaximumHeight(memo_->fontMetrics().lineSpacing() * 4);
    layout->addWidget(program_);
    layout->addWidget(number_);
    layout->addWidget(memo_);
    layout->addWidget(homepage_);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);

    // The status line at the bottom opens the support mail address.
    mail_ = LinkLabel(this, [] { return SupportMailAddress(); });
    mail_->setObjectName(QStringLiteral("MailLabel"));
    mail_->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(mail_);
    // Both calls write into widgets created above, so they stay at the end of the constructor.
    SetMemoLines(kAboutDescription);
    FillTexts();
}

// Only the registered box clears the pointer; destroying another instance leaves the registration
// alone.
TAboutBox::~TAboutBox() {
    if (AboutBoxInstance() == this) AboutBoxInstance() = nullptr;
}

// Alignment belongs to each text block and not to the memo, so it is applied again after each
// replacement of the text. The default description starts with a line break and gives two blocks,
// an empty one and the sentence, both centred.
void TAboutBox::SetMemoLines(const std::string& text) {
    QString lines = ToQ(text);
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    memo_->setPlainText(lines);
    // Centred lines, caret at the start, nothing selected.
    QTextCursor cursor = memo_->textCursor();
    cursor.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.mergeBlockFormat(centred);
    // Moving without keeping the anchor drops the selection. textCursor returned a copy, so the
    // memo changes its caret only when the cursor is set back.
    cursor.movePosition(QTextCursor::Start);
    memo_->setTextCursor(cursor);
}

// An empty AboutProgram falls back to the application title, so the caption starts with "Traxel  v
// " when the program entry's title is in use. With the build tag the number reads "Nr.
// TRX-060830".
void TAboutBox::FillTexts() {
    const TMakerSettings s = MakerSettings();
    maker_->setText(ToQ(s.MakerName + "\n" + s.MakerAddress + "\n" + s.RightsNotice));
    number_->setText(ToQ("Nr. " + AboutNumberText()));
    const std::string caption = AboutProgram.empty() ? Application().Title : AboutProgram;
    program_->setText(ToQ(caption + "  v " + AboutVersion));
    homepage_->setText(LinkText(s.BaseAddress, true));
    mail_->setText(LinkText("E-Mail: mailto:" + s.SupportMail, false));
}

void TAboutBox::showEvent(QShowEvent* event) {
    FillTexts();
    // Centres the box over its parent by subtracting half its own size from the parent's centre. A
    // parent centred at 500, 400 and a box whose own centre is 200, 100 put the corner at 300,
    // 300.
    if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
    QDialog::showEvent(event);
}

// Replaced texts persist, so a later call without arguments shows them again. Without a registered
// box the texts are still stored, but nothing opens.
void AboutExec(const std::string& programCaption, const std::string& numberText) {
    if (!programCaption.empty()) AboutProgram = programCaption;
    if (!numberText.empty()) AboutNumberText() = numberText;
    TAboutBox* box = AboutBoxInstance();
    if (box) box->exec();
}

}  // namespace traxel
