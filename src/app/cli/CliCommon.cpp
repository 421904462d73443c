#include "app/cli/CliCommon.h"

#include <algorithm>

namespace traxel::cli {

bool Args::Has(const std::string& name) const {
    return std::any_of(options.begin(), options.end(), [&](const auto& o) { return o.first == name; });
}

std::string Args::Get(const std::string& name, const std::string& fallback) const {
    for (const auto& o : options)
        if (o.first == name) return o.second;
    return fallback;
}

Args ParseArgs(int argc, char** argv, int first, const std::vector<std::string>& flags) {
    Args a;
    for (int i = first; i < argc; ++i) {
        std::string s = argv[i];
        if (s.size() > 2 && s.compare(0, 2, "--") == 0) {
            std::string name = s.substr(2);
            bool flag = std::find(flags.begin(), flags.end(), name) != flags.end();
            if (!flag && i + 1 < argc)
                a.options.emplace_back(name, argv[++i]);
            else
                a.options.emplace_back(name, "");
        } else {
            a.positional.push_back(s);
        }
    }
    return a;
}

std::vector<Command>& Commands() {
    static std::vector<Command> commands;
    return commands;
}

}  // namespace traxel::cli
