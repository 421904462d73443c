/*
 * Turns a file or data source choice into an open ODBC connection and returns its table names for
 * the window to list. The connection and the one table dataset are shared by all commands, so
 * OpenTable needs a successful connect before it.
 */
#include "app/gui/TAdoCommands.h"

#include "app/gui/OdbcConnectDialog.h"
#include "platform/UiServices.h"
#include "util/Paths.h"

namespace traxel {

std::vector<std::string> TAdoCommands::ConnectAccess(QWidget*) {
    FileDialogRequest request;
    request.DefaultExt = "mdb";
    request.Filter = "Access (*.mdb)|*.mdb";
    std::string path;
    if (!Ui().OpenDialog(request, path)) return {};
    ADOConnection.Close();
    ADOConnection.DefaultDatabase.clear();
    ADOConnection.ConnectionString = AccessConnectionString(ResolvePath(path));
    ADOConnection.Open();
    return ADOConnection.TableNames();
}

std::vector<std::string> TAdoCommands::ConnectOdbc(QWidget* owner) {
    TOdbcConnectDialog dialog(TADOConnection::DataSources(), owner);
    // Cancelling or leaving the text empty returns before the close below, so an existing
    // connection stays open.
    if (dialog.exec() != QDialog::Accepted || dialog.ConnectionString().empty()) return {};
    ADOConnection.Close();
    ADOConnection.ConnectionString = dialog.ConnectionString();
    ADOConnection.Open();
    return ADOConnection.TableNames();
}

// Each call refills the same dataset, so the pointer stays valid but the previously opened table's
// records are replaced.
TDataSet* TAdoCommands::OpenTable(const std::string& name) {
    ADOConnection.LoadTable(name, ADOTab1);
    return &ADOTab1;
}

void TAdoCommands::Close() {
    ADOTab1.Close();
    ADOConnection.Close();
}

}  // namespace traxel
