// traxel-cli dump FILE [--table T] [--format text|csv|json] [--password-file F]
//
// Prints the tables of a database file. The value forms and the walk over a
// table live in DumpFormat (engine-independent); this file knows the file
// kinds. To add another kind: write a function with the signature of
// DumpTessera below (open the database, hand each table to the DumpWriter),
// and add a branch for its kind in RunDump, chosen by FileKind (util/FileKinds.h).
//
// A table password is never taken from the command line: it is read from
// --password-file, or else from the first line of standard input, when a
// table asks for one, and it is never printed.
#include <iostream>
#include <memory>

#include "app/cli/CliCommon.h"
#include "app/cli/DumpWriter.h"
#include "app/cli/DumpQdr.h"
#include "app/cli/PasswordInput.h"
#include "platform/Exception.h"
#include "platform/OsFile.h"
#include "tsr/dataset/TTsrDatabase.h"
#include "tsr/dataset/TTsrTable.h"
#include "util/FileKinds.h"

namespace traxel::cli {

namespace {

// Reads the password once when the first table asks; a table that refuses
// it is not asked again, so a wrong password ends in its error.
class PasswordSource {
public:
    explicit PasswordSource(std::string file) : file_(std::move(file)) {}
    bool Next(std::string& password) {
        if (asked_) return false;
        asked_ = true;
        password = ReadPassword(file_);
        return true;
    }

private:
    std::string file_;
    bool asked_ = false;
};

int DumpTessera(const std::string& path, const Args& args, DumpWriter& writer) {
    TTsrDatabase db;
    db.Name = "DumpDatabase";
    db.DatabaseName = "traxel-cli-dump";
    db.Location = path;
    db.ReadOnly = true;
    PasswordSource passwords(args.Get("password-file"));
    std::string known;
    db.OnPassword = [&](TTsrTable&, std::string& password, bool& retry) {
        retry = passwords.Next(known);
        if (retry) password = known;
    };
    db.Open();
    writer.Begin();
    for (const std::string& name : TablesToDump(args, [&](std::vector<std::string>& all) { db.GetTableNames(all); })) {
        if (ExtractFileExt(name) == ".rel") continue;  // relation lists belong to their tables
        TTsrTable table;
        table.Name = "DumpTable";
        table.Database = &db;
        table.TableName = name;
        table.ReadOnly = true;
        table.Password = known;
        table.Open();
        writer.Table(name, table);
        table.Close();
    }
    writer.End();
    db.Close();
    return 0;
}

int RunDump(int argc, char** argv) {
    Args args = ParseArgs(argc, argv, 1, {});
    if (args.positional.size() != 1) {
        std::cerr << "Aufruf: traxel-cli dump DATEI [--table T] [--format text|csv|json] [--password-file F]\n";
        return 2;
    }
    if (args.Has("password")) {
        std::cerr << "Passwoerter werden nicht auf der Befehlszeile angenommen (--password-file oder Standardeingabe)\n";
        return 2;
    }
    DumpFormat format = DumpFormat::Text;
    if (!ParseDumpFormat(args.Get("format", "text"), format)) {
        std::cerr << "Unbekanntes Format: " << args.Get("format") << "\n";
        return 2;
    }
    const std::string path = args.positional[0];
    if (!DirectoryExists(path) && FileKind(path) == "qdr") {
        DumpWriter writer(std::cout, format, path, "qdr");
        return DumpQdr(path, args, writer);
    }
    DumpWriter writer(std::cout, format, path, "tsrd");
    if (DirectoryExists(path) || FileKind(path) == "tsrd" || ExtractFileExt(path) == ".dat")
        return DumpTessera(path, args, writer);
    std::cerr << "Keine Tessera- oder Quader-DB-Datenbank: " << path << "\n";
    return 1;
}

Registrar dumpCommand({"dump", "DATEI [--table T] [--format text|csv|json] [--password-file F]",
                       "Tabellen einer Datenbankdatei ausgeben (Passwort aus --password-file oder Standardeingabe)",
                       RunDump});

}  // namespace

}  // namespace traxel::cli
