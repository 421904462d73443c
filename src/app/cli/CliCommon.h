#pragma once
// Shared pieces of the command-line tool: the command table and argument
// reading. Each command lives in a file of its own and registers here.
#include <functional>
#include <string>
#include <vector>

namespace traxel::cli {

struct Args {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;  // --name value, or --flag ""
    bool Has(const std::string& name) const;
    std::string Get(const std::string& name, const std::string& fallback = "") const;
};

// Parses "--name value" pairs; names listed in flags take no value.
// Every positional argument of the commands is a file, and so are the
// values of --out, --target, --report, --password-file and --dir: a
// relative one is made absolute against the current working folder, as on
// any command line (the program's own rule for relative names, its own
// folder, is for names it chooses itself).
Args ParseArgs(int argc, char** argv, int first, const std::vector<std::string>& flags);

// A yes to a question typed by a user or piped in by a script: "j", "ja",
// "y" or "yes" in any letter case, blanks around ignored.
bool IsYesAnswer(const std::string& answer);

// Whether standard error is a terminal (a person watches it).
bool StdErrIsTerminal();

struct Command {
    std::string name;
    std::string usage;    // one line: arguments
    std::string summary;  // one line: what it does
    std::function<int(int argc, char** argv)> run;  // argv[0] is the command name
};

std::vector<Command>& Commands();

struct Registrar {
    explicit Registrar(Command c) { Commands().push_back(std::move(c)); }
};

}  // namespace traxel::cli
