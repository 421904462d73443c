#pragma once
// The connection to Access databases and other ODBC data sources, through
// the unixODBC driver manager. The class names begin with "TADO", as the
// file-kind check of Access databases expects. A table is read whole into
// an in-memory dataset that cannot be changed (the program only browses
// these sources).
#include <memory>
#include <string>
#include <vector>

#include "platform/TClientDataSet.h"

namespace traxel {

class TADOTable : public TClientDataSet {
public:
    std::string ClassName() const override { return "TADOTable"; }
    std::string TableName;
};

class TADOConnection {
public:
    TADOConnection();
    ~TADOConnection();
    TADOConnection(const TADOConnection&) = delete;
    TADOConnection& operator=(const TADOConnection&) = delete;

    std::string ClassName() const { return "TADOConnection"; }
    std::string ConnectionString;
    std::string DefaultDatabase;
    // The program never asks for a login; the connection string carries
    // whatever the source needs.
    bool LoginPrompt = false;

    // Connects with ConnectionString; the driver's diagnostics become an
    // EDatabaseError.
    void Open();
    void Close();
    bool Connected() const;

    // Names of the source's tables (views and system tables left out).
    std::vector<std::string> TableNames();
    // Reads every record of the table; the name must be one of TableNames.
    void LoadTable(const std::string& name, TADOTable& table);

    // The data source names the driver manager knows (user and system).
    static std::vector<std::string> DataSources();

private:
    struct Handles;
    std::unique_ptr<Handles> h_;
};

// The connection string of an Access database file for the MDB Tools
// driver; the path is braced so that no character of it can add settings.
std::string AccessConnectionString(const std::string& path);
// The identifier quoted with the source's quote character, the character
// doubled inside; without a quote character only letters, digits, "_" and
// blanks are accepted (EDatabaseError otherwise).
std::string QuoteSqlIdentifier(const std::string& name, const std::string& quote);

}  // namespace traxel
