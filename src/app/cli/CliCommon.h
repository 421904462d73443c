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
Args ParseArgs(int argc, char** argv, int first, const std::vector<std::string>& flags);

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
