// traxel-cli check --product ven|kvt|rb|sa SOURCE [--target T] [--password-file F]
//
// What a conversion of SOURCE would do, found without writing anything:
// per database and table the records, the target table (or why the table
// would not be copied), tables that need the repair or a password, and for
// payroll sets the yearly journals that would be converted or skipped.
// Exit status 0 when nothing stands in the conversion's way, 1 otherwise.
#include <iostream>

#include "app/cli/CliCommon.h"
#include "app/cli/PasswordInput.h"
#include "app/core/PreflightCheck.h"

namespace traxel::cli {

namespace {

constexpr char kUsage[] = "--product ven|kvt|rb|sa QUELLE [--target ZIEL] [--password-file F]";

int RunCheck(int argc, char** argv) {
    Args args = ParseArgs(argc, argv, 1, {});
    const std::string product = args.Get("product");
    if (args.positional.size() != 1 || product.empty()) {
        std::cerr << "Aufruf: traxel-cli check " << kUsage << "\n";
        return 2;
    }
    if (args.Has("password")) {
        std::cerr << "Passwoerter werden nicht auf der Befehlszeile angenommen (--password-file)\n";
        return 2;
    }
    const std::string password = args.Has("password-file") ? ReadPassword(args.Get("password-file")) : "";
    TPreflightReport report = PreflightCheck(product, args.positional[0], args.Get("target"), password);
    for (const std::string& line : report.Lines()) std::cout << line << "\n";
    return report.Problems.empty() ? 0 : 1;
}

Registrar checkCommand({"check", kUsage,
                        "zeigt, was eine Konvertierung tun würde (Tabellen, Datensätze, Reparaturen, Passwörter, "
                        "Jahresjournale), ohne etwas zu schreiben",
                        RunCheck});

}  // namespace

}  // namespace traxel::cli
