// traxel-cli export FILE --table T --out OUT [--map MAP] [--password-file F]
//
// Writes one table of a Tessera database, a Quader DB file or a table backup
// into a file whose format follows OUT's extension (text, CSV, HTML, XML,
// worksheet). The source is opened read-only. A table password is read from
// --password-file only when given, never from the command line.
#include <iostream>

#include "app/cli/CliCommon.h"
#include "app/cli/PasswordInput.h"
#include "app/core/TTableSource.h"
#include "datautil/Exports.h"
#include "platform/OsFile.h"

namespace traxel::cli {

namespace {

constexpr char kUsage[] = "DATEI --table T --out AUSGABE [--map MAP] [--password-file F]";

int RunExport(int argc, char** argv) {
    Args args = ParseArgs(argc, argv, 1, {});
    const std::string out = args.Get("out");
    if (args.positional.size() != 1 || out.empty()) {
        std::cerr << "Aufruf: traxel-cli export " << kUsage << "\n";
        return 2;
    }
    if (args.Has("password")) {
        std::cerr << "Passwoerter werden nicht auf der Befehlszeile angenommen (--password-file)\n";
        return 2;
    }
    const std::string& path = args.positional[0];
    const std::string kind = TTableSource::KindOf(path);
    if (kind.empty()) {
        std::cerr << "Keine Datenbankdatei: " << path << "\n";
        return 1;
    }
    if (kind != "cds" && args.Get("table").empty()) {
        std::cerr << "Aufruf: traxel-cli export " << kUsage << "\n";
        return 2;
    }
    const std::string password = args.Has("password-file") ? ReadPassword(args.Get("password-file")) : "";
    TTableSource source(path, args.Get("table"), password);
    const int written = ExportToFile(source.DataSet(), out, args.Get("map"));
    std::cout << written << " Datensätze exportiert nach " << out << "\n";
    return 0;
}

Registrar exportCommand({"export", kUsage,
                         "eine Tabelle (Tessera, Quader DB oder Tabellensicherung) in eine Datei exportieren "
                         "(Format nach der Endung: .csv, .txt, .htm, .xml, .xls)",
                         RunExport});

}  // namespace

}  // namespace traxel::cli
