/*
 * Splits a command line into options and positional arguments, and holds the table in which
 * commands register themselves. A command passes its argv to ParseArgs and then queries the result
 * through Has and Get, by which time its paths are absolute. Registrar objects fill Commands()
 * while the program's statics are initialised.
 */
#include "app/cli/CliCommon.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "util/Paths.h"

namespace traxel::cli {

bool Args::Has(const std::string& name) const {
    return std::any_of(options.begin(), options.end(), [&](const auto& o) { return o.first == name; });
}

// The first occurrence wins when an option is repeated. The fallback serves only an absent option:
// one given without a value yields the empty string.
std::string Args::Get(const std::string& name, const std::string& fallback) const {
    for (const auto& o : options)
        if (o.first == name) return o.second;
    return fallback;
}

namespace {

const char* const kPathOptions[] = {"out", "target", "report", "password-file", "dir"};

bool IsPathOption(const std::string& name) {
    return std::any_of(std::begin(kPathOptions), std::end(kPathOptions), [&](const char* o) { return name == o; });
}

}  // namespace

Args ParseArgs(int argc, char** argv, int first, const std::vector<std::string>& flags) {
    Args a;
    for (int i = first; i < argc; ++i) {
        std::string s = argv[i];
        if (s.size() > 2 && s.compare(0, 2, "--") == 0) {
            std::string name = s.substr(2);
            bool flag = std::find(flags.begin(), flags.end(), name) != flags.end();
            // A non-flag takes the next word even if that starts with "--"; as the last word it
            // gets an empty value.
            if (!flag && i + 1 < argc)
                a.options.emplace_back(name, IsPathOption(name) ? AbsolutePath(argv[++i]) : std::string(argv[++i]));
            else
                a.options.emplace_back(name, "");
        } else {
            a.positional.push_back(AbsolutePath(s));
        }
    }
    return a;
}

bool IsYesAnswer(const std::string& answer) {
    const size_t from = answer.find_first_not_of(" \t\r\n");
    if (from == std::string::npos) return false;
    const size_t to = answer.find_last_not_of(" \t\r\n");
    std::string a;
    for (char c : answer.substr(from, to - from + 1)) a += char(std::tolower(uint8_t(c)));
    return a == "j" || a == "ja" || a == "y" || a == "yes";
}

bool StdErrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

std::vector<Command>& Commands() {
    // Built on the first call, since registrars in other files may run before this file's statics.
    static std::vector<Command> commands;
    return commands;
}

}  // namespace traxel::cli
