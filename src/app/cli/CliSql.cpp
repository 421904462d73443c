// traxel-cli sql: runs an SQL script against a Quader DB file, creating the
// file first when asked. Each error is printed with its native number.
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/cli/CliCommon.h"
#include "platform/Exception.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/dataset/TQdrQuery.h"

namespace traxel::cli {

namespace {

constexpr char kDatabaseName[] = "traxel_cli_sql";

bool ReadScript(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

int RunSql(int argc, char** argv) {
    Args args = ParseArgs(argc, argv, 1, {"create"});
    if (args.positional.size() != 2) {
        std::cerr << "Aufruf: traxel-cli sql [--create] [--max-connections N] DATEI SKRIPT\n";
        return 2;
    }
    std::string script;
    if (!ReadScript(args.positional[1], script)) {
        std::cerr << "Skript kann nicht gelesen werden: " << args.positional[1] << "\n";
        return 1;
    }
    try {
        TQdrDatabase db;
        db.SetDatabaseName(kDatabaseName);
        db.SetDatabaseFileName(args.positional[0]);
        db.Password.clear();
        if (args.Has("max-connections")) db.MaxConnections = std::stoi(args.Get("max-connections"));
        if (args.Has("create")) db.CreateDatabase();
        TQdrQuery query;
        query.SetDatabaseName(kDatabaseName);
        query.SetSQLText(script);
        query.Execute();
        std::cout << "OK\n";
        return 0;
    } catch (const std::exception& e) {
        // Native errors carry their number in the message (" - Native error: N").
        std::cerr << e.what() << "\n";
        return 1;
    }
}

Registrar sqlCommand({"sql", "[--create] [--max-connections N] DATEI SKRIPT",
                      "SQL-Skript auf eine Quader-DB-Datei anwenden (mit --create wird sie neu angelegt)", RunSql});

}  // namespace

}  // namespace traxel::cli
