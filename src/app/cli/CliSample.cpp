// traxel-cli sample: writes a legacy database set for a product.
#include <iostream>

#include "app/cli/CliCommon.h"
#include "app/core/SampleWriter.h"
#include "app/cli/PasswordInput.h"

namespace traxel::cli {

namespace {

int RunSample(int argc, char** argv) {
    // Both names must be listed as flags: otherwise "--damaged --dir X" would store "--dir" as the
    // value of damaged, X would become positional, and the empty folder would end in the usage
    // line.
    Args a = ParseArgs(argc, argv, 1, {"encrypted", "damaged"});
    SampleOptions opt;
    opt.Product = a.Get("product");
    opt.Folder = a.Get("dir");
    if (opt.Product.empty() || opt.Folder.empty()) {
        std::cerr << "Aufruf: traxel-cli sample --product ven|kvt|rb|sa --dir ORDNER [--records N] [--seed S] "
                     "[--damaged] [--encrypted --password-file F]\n";
        return 2;
    }
    opt.Records = std::stoi(a.Get("records", "200"));
    opt.Seed = uint32_t(std::stoul(a.Get("seed", "1")));
    if (a.Has("damaged")) opt.Damage = SampleOptions::TDamage::DisplayIndex;
    // The password is read only for an encrypted set, so a plain one does not wait for it. An
    // empty password ends the run before WriteSample is called.
    if (a.Has("encrypted")) {
        opt.Encrypted = true;
        opt.Password = ReadPassword(a.Get("password-file"));
        if (opt.Password.empty()) {
            std::cerr << "Ein verschlüsselter Bestand braucht ein Passwort (--password-file oder Standardeingabe)\n";
            return 2;
        }
    }
    SampleResult r = WriteSample(opt);
    for (const std::string& f : r.Files) std::cout << f << "\n";
    std::cout << r.Records << " Datensätze geschrieben\n";
    return 0;
}

// Constructing this object adds the command to Commands() during static initialisation; nothing
// else here refers to RunSample.
Registrar reg({"sample", "--product ven|kvt|rb|sa --dir ORDNER [--records N] [--seed S] [--damaged] [--encrypted]",
               "schreibt einen Beispielbestand alter Datenbanken", RunSample});

}  // namespace

}  // namespace traxel::cli
