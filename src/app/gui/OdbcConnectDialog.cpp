/*
 * Asks for an ODBC connection, by a listed data source or by free text. The text field alone holds
 * the result: picking a source only writes into it, and the user may edit it afterwards.
 */
#include "app/gui/OdbcConnectDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include "platform/qt/QtUiServices.h"

namespace traxel {

TOdbcConnectDialog::TOdbcConnectDialog(const std::vector<std::string>& dataSources, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("OdbcConnectDialog"));
    setWindowTitle(QStringLiteral("ODBC"));
    auto* layout = new QFormLayout(this);
    sources_ = new QComboBox(this);
    // The blank first entry becomes the current one, so no source is preselected.
    sources_->addItem(QString());
    for (const std::string& name : dataSources) sources_->addItem(ToQ(name));
    text_ = new QLineEdit(this);
    text_->setMinimumWidth(360);
    layout->addRow(QStringLiteral("Datenquelle:"), sources_);
    layout->addRow(QStringLiteral("Verbindung:"), text_);
    connect(sources_, &QComboBox::currentTextChanged, this, [this](const QString& name) {
        // A source named Lager gives "DSN=Lager;", ready for more settings after the semicolon.
        // Going back to the blank entry keeps the text.
        if (!name.isEmpty()) text_->setText(QStringLiteral("DSN=") + name + QLatin1Char(';'));
    });
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addRow(buttons);
}

// Returns the text even after a cancel, so the caller must check the dialog's result first.
std::string TOdbcConnectDialog::ConnectionString() const { return FromQ(text_->text().trimmed()); }

}  // namespace traxel
