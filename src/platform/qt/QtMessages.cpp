// Message boxes and the input box of the Qt UI services.
#include <QAbstractButton>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "platform/qt/QtUiServices.h"

namespace traxel {

namespace {

// The classic dialog's buttons in their order on screen, with the German
// texts and the modal result each one gives.
struct ButtonText {
    TMsgDlgBtn button;
    const char* text;
    TModalResult result;
    QMessageBox::ButtonRole role;
};

const ButtonText kButtons[] = {
    {mbYes, "&Ja", mrYes, QMessageBox::YesRole},
    {mbNo, "&Nein", mrNo, QMessageBox::NoRole},
    {mbOK, "OK", mrOk, QMessageBox::AcceptRole},
    {mbCancel, "Abbrechen", mrCancel, QMessageBox::RejectRole},
    {mbAbort, "&Abbrechen", mrAbort, QMessageBox::RejectRole},
    {mbRetry, "&Wiederholen", mrRetry, QMessageBox::AcceptRole},
    {mbIgnore, "&Ignorieren", mrIgnore, QMessageBox::AcceptRole},
    {mbAll, "&Alle", mrAll, QMessageBox::AcceptRole},
    {mbNoToAll, "N&ein für alle", mrNoToAll, QMessageBox::NoRole},
    {mbYesToAll, "Ja für &alle", mrYesToAll, QMessageBox::YesRole},
    {mbHelp, "&Hilfe", mrNone, QMessageBox::HelpRole},
};

const char* const kResultProperty = "traxelModalResult";

QMessageBox::Icon IconOf(TMsgDlgType type) {
    switch (type) {
        case TMsgDlgType::mtWarning: return QMessageBox::Warning;
        case TMsgDlgType::mtError: return QMessageBox::Critical;
        case TMsgDlgType::mtInformation: return QMessageBox::Information;
        case TMsgDlgType::mtConfirmation: return QMessageBox::Question;
        case TMsgDlgType::mtCustom: return QMessageBox::NoIcon;
    }
    return QMessageBox::NoIcon;
}

// Escape gives the answer that changes nothing: Cancel, else No, else OK.
int EscapeRank(TModalResult r) {
    switch (r) {
        case mrCancel: return 3;
        case mrNo: return 2;
        case mrOk: return 1;
        default: return 0;
    }
}

}  // namespace

std::unique_ptr<QMessageBox> CreateMessageBox(const std::string& text, TMsgDlgType type, unsigned buttons,
                                              QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setIcon(IconOf(type));
    box->setWindowTitle(QString::fromUtf8(MsgDlgCaption(type)));
    // The text arrives with CR LF line breaks; a plain LF draws one line break.
    QString body = ToQ(text);
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    box->setTextFormat(Qt::PlainText);
    box->setText(body);
    if (buttons == 0) buttons = mbOK;
    QAbstractButton* escape = nullptr;
    int escapeRank = -1;
    bool first = true;
    for (const ButtonText& b : kButtons) {
        if (!(buttons & b.button)) continue;
        QPushButton* button = box->addButton(QString::fromUtf8(b.text), b.role);
        button->setProperty(kResultProperty, int(b.result));
        if (first) box->setDefaultButton(button);
        first = false;
        if (EscapeRank(b.result) > escapeRank) {
            escapeRank = EscapeRank(b.result);
            escape = button;
        }
    }
    box->setEscapeButton(escape);
    return box;
}

int MessageBoxResult(const QMessageBox& box) {
    QAbstractButton* clicked = box.clickedButton();
    if (!clicked) return mrCancel;
    QVariant v = clicked->property(kResultProperty);
    return v.isValid() ? v.toInt() : int(mrNone);
}

int QtUiServices::MessageDlg(const std::string& text, TMsgDlgType type, unsigned buttons) {
    std::unique_ptr<QMessageBox> box = CreateMessageBox(text, type, buttons, DialogParent);
    TNormalCursor arrow;
    box->exec();
    return MessageBoxResult(*box);
}

namespace {

// The program's input box: German buttons, the arrow cursor while it waits.
bool RunInputBox(QWidget* parent, const std::string& caption, const std::string& prompt, std::string& value,
                 QLineEdit::EchoMode echo) {
    QInputDialog dialog(parent);
    dialog.setWindowTitle(ToQ(caption));
    dialog.setLabelText(ToQ(prompt));
    dialog.setTextEchoMode(echo);
    dialog.setTextValue(ToQ(value));
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Abbrechen"));
    TNormalCursor arrow;
    if (dialog.exec() != QDialog::Accepted) return false;
    value = FromQ(dialog.textValue());
    return true;
}

}  // namespace

bool QtUiServices::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    return RunInputBox(DialogParent, caption, prompt, value, QLineEdit::Normal);
}

// The typed characters show as dots, so a password never stands on screen.
bool QtUiServices::PasswordQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    return RunInputBox(DialogParent, caption, prompt, value, QLineEdit::Password);
}

}  // namespace traxel
