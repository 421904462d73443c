#pragma once
// Placeholders for a remote database connection: created at program start
// and released at its end. No command connects them; the data module's
// CloseAll resets them.
#include <string>
#include <vector>

namespace traxel {

class TDataSet;

class TMyConnect {
public:
    bool Connected = false;
    std::string ProtocolVersion = "1.1";
    std::string Host = "localhost";  // the local machine
    std::string User = "root";
    void Reset() { Connected = false; }
};

class TMyTab {
public:
    explicit TMyTab(TMyConnect& connection) : Connection(&connection) {}
    TMyConnect* Connection;
    std::string FieldList = "*";
    std::vector<std::string> Lists[3];
    TDataSet* DataSet = nullptr;  // none attached
    // Closes and clears the attached dataset, if any.
    void Reset();
};

// The two objects of the running program.
TMyConnect& MyConnect();
TMyTab& MyTab();

}  // namespace traxel
