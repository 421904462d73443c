#pragma once
// The table names of the connected database, listed after a connection
// command; a double click (or Enter) opens the table.
#include <QDockWidget>

#include <functional>
#include <string>
#include <vector>

class QListWidget;

namespace traxel {

class TTablesPanel : public QDockWidget {
    Q_OBJECT
public:
    explicit TTablesPanel(QWidget* parent = nullptr);
    void SetTables(const std::vector<std::string>& names, const std::string& title);
    void Clear();
    QListWidget* List() const { return list_; }
    std::function<void(const std::string& name)> OnOpen;

private:
    QListWidget* list_ = nullptr;
};

}  // namespace traxel
