// traxel-cli convert: the conversion of "Konvertieren" without a window.
#include <iostream>

#include "app/cli/CliCommon.h"
#include "app/cli/PasswordInput.h"
#include "app/core/ConvertCommand.h"

namespace traxel::cli {

namespace {

constexpr char kUsage[] =
    "--product ven|kvt|rb|sa QUELLE [--target ZIEL] [--password-file F] [--report R.json] [--quiet]";

int RunConvert(int argc, char** argv) {
    Args a = ParseArgs(argc, argv, 1, {"quiet"});
    if (a.positional.size() != 1 || !a.Has("product")) {
        std::cerr << "Aufruf: traxel-cli convert " << kUsage << "\n";
        return kConvertFailed;
    }
    if (a.Has("password")) {
        std::cerr << "Ein Passwort wird nie auf der Befehlszeile angenommen: --password-file F oder Standardeingabe\n";
        return kConvertFailed;
    }
    TConvertRequest request;
    request.Product = a.Get("product");
    request.Source = a.positional[0];
    request.Target = a.Get("target");
    request.ReportPath = a.Get("report");
    // Table passwords come from the file or standard input, never from the
    // command line, where every user of the machine could read them.
    const std::string passwordFile = a.Get("password-file");
    request.ReadPassword = [passwordFile] { return ReadPassword(passwordFile); };
    // The per-table progress line is for a person at a terminal; a script
    // or a log file gets nothing extra.
    if (StdErrIsTerminal() && !a.Has("quiet")) request.Progress = &std::cerr;
    return RunConvertCommand(request, std::cout, std::cerr);
}

Registrar reg({"convert", kUsage, "konvertiert eine alte Datenbank samt Nebendatenbanken nach Quader DB (am Terminal mit "
               "Fortschrittszeile je Tabelle, --quiet ohne)", RunConvert});

}  // namespace

}  // namespace traxel::cli
