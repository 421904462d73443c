/*
 * Shows table names in a dock panel and passes the text of an activated row to OnOpen; hidden
 * until SetTables fills it, and again after Clear.
 */
#include "app/gui/TTablesPanel.h"

#include <QListWidget>

#include "platform/qt/QtUiServices.h"

namespace traxel {

TTablesPanel::TTablesPanel(QWidget* parent) : QDockWidget(QStringLiteral("Tabellen"), parent) {
    setObjectName(QStringLiteral("TablesPanel"));
    list_ = new QListWidget(this);
    setWidget(list_);
    connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        // OnOpen is empty until an owner sets it, and calling an empty std::function throws.
        if (item && OnOpen) OnOpen(FromQ(item->text()));
    });
    hide();
}

void TTablesPanel::SetTables(const std::vector<std::string>& names, const std::string& title) {
    list_->clear();
    for (const std::string& name : names) list_->addItem(ToQ(name));
    setWindowTitle(ToQ(title));
    show();
}

void TTablesPanel::Clear() {
    list_->clear();
    hide();
}

}  // namespace traxel
