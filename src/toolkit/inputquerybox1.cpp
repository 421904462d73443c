/*
 * Asks for one line of text in a modal dialog, offering a list of choices next to free typing.
 * InputQueryBox builds a fresh box per call and hands over to Execute, which fills the widgets,
 * runs the dialog or the hook, and writes the answer back on acceptance. A cancelled box leaves
 * the caller's value as it was.
 */
#include "toolkit/inputquerybox1.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace traxel {

std::function<int(TInputQueryBox&)> TInputQueryBox::ModalHook;

TInputQueryBox::TInputQueryBox(QWidget* parent) : QDialog(parent) {
    lPrompt = new QLabel(this);
    eValue = new QComboBox(this);
    eValue->setEditable(true);
    eValue->setInsertPolicy(QComboBox::NoInsert);
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    btOK->setDefault(true);
    auto* grid = new QGridLayout(this);
    grid->addWidget(lPrompt, 0, 0, 1, 2);
    grid->addWidget(eValue, 1, 0, 1, 2);
    grid->addWidget(btOK, 2, 0);
    grid->addWidget(btCancel, 2, 1);
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TInputQueryBox::Execute(const std::string& caption, const std::string& prompt, std::string& value,
                             const std::vector<std::string>& choices) {
    setWindowTitle(QString::fromStdString(caption));
    lPrompt->setText(QString::fromStdString(prompt));
    eValue->clear();
    for (const std::string& c : choices) eValue->addItem(QString::fromStdString(c));
    // The proposal is set after the choices, because adding the first item to an empty combo box
    // makes that item current and would replace the text.
    eValue->setCurrentText(QString::fromStdString(value));
    // A hook that returns result() without accepting thus reports a cancel, not the outcome of an
    // earlier run.
    setResult(QDialog::Rejected);
    int result = ModalHook ? ModalHook(*this) : exec();
    if (result != QDialog::Accepted) return false;
    value = eValue->currentText().toStdString();
    return true;
}

bool InputQueryBox(const std::string& caption, const std::string& prompt, std::string& value,
                   const std::vector<std::string>& choices) {
    TInputQueryBox box;
    return box.Execute(caption, prompt, value, choices);
}

}  // namespace traxel
