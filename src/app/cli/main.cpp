// traxel-cli: the conversion and its tools without a window. Log lines go to
// standard output, messages to standard error.
#include <cstring>
#include <iostream>

#include "app/cli/CliCommon.h"
#include "platform/Exception.h"
#include "util/StartUp.h"

using namespace traxel;

namespace {

void PrintHelp() {
    std::cout << "traxel-cli " << TRAXEL_VERSION << " - Tessera-Datenbanken nach Quader DB konvertieren\n\n"
              << "Aufruf: traxel-cli BEFEHL [ARGUMENTE]\n\nBefehle:\n";
    std::cout << "  help                 diese Hilfe\n"
              << "  version              die Programmversion\n";
    for (const cli::Command& c : cli::Commands()) {
        std::string head = "  " + c.name + " " + c.usage;
        std::cout << head << "\n      " << c.summary << "\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !std::strcmp(argv[1], "help") || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        PrintHelp();
        return argc < 2 ? 1 : 0;
    }
    if (!std::strcmp(argv[1], "version") || !std::strcmp(argv[1], "--version")) {
        std::cout << TRAXEL_VERSION << "\n";
        return 0;
    }
    for (const cli::Command& c : cli::Commands()) {
        if (c.name == argv[1]) {
            try {
                // The start-up steps of every run: version texts (exports
                // carry them), the user's regional settings, currency format.
                StartUtilities();
                return c.run(argc - 1, argv + 1);
            } catch (const Exception& e) {
                std::cerr << "Fehler: " << e.Message() << "\n";
                return 1;
            } catch (const std::exception& e) {
                std::cerr << "Fehler: " << e.what() << "\n";
                return 1;
            }
        }
    }
    std::cerr << "Unbekannter Befehl: " << argv[1] << " (traxel-cli help zeigt die Befehle)\n";
    return 2;
}
