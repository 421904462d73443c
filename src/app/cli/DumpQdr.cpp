#include "app/cli/DumpQdr.h"

#include <fstream>
#include <iostream>

#include "app/core/main1.h"
#include "platform/Exception.h"
#include "qdr/dataset/QdrDatabase.h"
#include "qdr/dataset/QdrTable.h"

namespace traxel::cli {

namespace {

constexpr char kDumpDatabaseName[] = "traxel-cli-dump-qdr";

std::string PasswordFromFile(const std::string& file) {
    if (file.empty()) return {};
    std::ifstream in(file);
    if (!in) throw EInOutError("Cannot read the password file", 0);
    std::string password;
    std::getline(in, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return password;
}

}  // namespace

int DumpQdr(const std::string& path, const Args& args, DumpWriter& writer) {
    TQdrDatabase db;
    db.SetDatabaseName(kDumpDatabaseName);
    db.SetDatabaseFileName(path);
    db.Password = PasswordFromFile(args.Get("password-file"));
    // Read-only and multi-user: the dump takes no slot away from a program
    // that works on the file at the same time, and writes nothing.
    db.ReadOnly = true;
    db.MultiUser = true;
    db.Open();
    // What such a file shows may be incomplete: said before the dump, and
    // the dump ends with a failure status all the same.
    const bool needsRepair = db.NeedsRepair();
    if (needsRepair) std::cerr << QdrNeedsRepairText(path) << "\n";
    std::vector<std::string> names;
    const std::string only = args.Get("table");
    if (!only.empty())
        names.push_back(only);
    else
        db.GetTableNames(names);
    writer.Begin();
    for (const std::string& name : names) {
        TQdrTable table;
        table.SetDatabaseName(kDumpDatabaseName);
        table.SetTableName(name);
        table.ReadOnly = true;
        table.Open();
        writer.Table(name, table);
        table.Close();
    }
    writer.End();
    db.Close();
    return needsRepair ? 1 : 0;
}

}  // namespace traxel::cli
