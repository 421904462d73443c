#pragma once
// The "Access" and "ODBC" connection commands of the main window: they
// connect the ODBC connection and list its tables; an opened table is read
// into the ODBC table dataset for browsing.
#include <string>
#include <vector>

#include "app/gui/OdbcDataSet.h"

class QWidget;

namespace traxel {

class TAdoCommands {
public:
    TADOConnection ADOConnection;
    TADOTable ADOTab1;

    // Asks for an Access file ("mdb"); empty list when cancelled.
    std::vector<std::string> ConnectAccess(QWidget* owner);
    // Asks for a data source or a connection string; empty when cancelled.
    std::vector<std::string> ConnectOdbc(QWidget* owner);
    TDataSet* OpenTable(const std::string& name);
    void Close();
};

}  // namespace traxel
