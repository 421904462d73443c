#pragma once
// The data-source prompt of the "ODBC" command: the data sources the
// driver manager knows, and a field for a whole connection string.
#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLineEdit;

namespace traxel {

class TOdbcConnectDialog : public QDialog {
    Q_OBJECT
public:
    TOdbcConnectDialog(const std::vector<std::string>& dataSources, QWidget* parent = nullptr);
    // The connection string: the field's text, "DSN=<name>;" after a pick.
    std::string ConnectionString() const;
    QComboBox* Sources() const { return sources_; }
    QLineEdit* Text() const { return text_; }

private:
    QComboBox* sources_ = nullptr;
    QLineEdit* text_ = nullptr;
};

}  // namespace traxel
