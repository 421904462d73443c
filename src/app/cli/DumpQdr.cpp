#include "app/cli/DumpQdr.h"

#include <iostream>

#include "app/cli/PasswordInput.h"
#include "app/core/main1.h"
#include "platform/Exception.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/dataset/TQdrTable.h"

namespace traxel::cli {

namespace {

constexpr char kDumpDatabaseName[] = "traxel-cli-dump-qdr";

}  // namespace

int DumpQdr(const std::string& path, const Args& args, DumpWriter& writer) {
    TQdrDatabase db;
    db.SetDatabaseName(kDumpDatabaseName);
    db.SetDatabaseFileName(path);
    // Only from a file: a Quader DB file without a password must not wait
    // for standard input.
    if (args.Has("password-file")) db.Password = ReadPassword(args.Get("password-file"));
    // Read-only and multi-user: the dump takes no slot away from a program
    // that works on the file at the same time, and writes nothing.
    db.ReadOnly = true;
    db.MultiUser = true;
    db.Open();
    // What such a file shows may be incomplete: said before the dump, and
    // the dump ends with a failure status all the same.
    const bool needsRepair = db.NeedsRepair();
    if (needsRepair) std::cerr << QdrNeedsRepairText(path) << "\n";
    writer.Begin();
    for (const std::string& name : TablesToDump(args, [&](std::vector<std::string>& all) { db.GetTableNames(all); })) {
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
