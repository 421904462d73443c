#pragma once
// The command-line tool as the tests run it: the traxel-cli built beside the
// test programs (build/tests/<subsystem>/ next to build/src/app/), or the
// build the environment variable TRAXEL_CLI names.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/RunningProgram.h"
#include "support/FileBytes.h"

namespace traxel {

inline std::string CliToolPath() {
    if (const char* env = std::getenv("TRAXEL_CLI")) return env;
    const std::filesystem::path self = RunningProgramPath();
    return (self.parent_path() / "../../src/app/traxel-cli").lexically_normal().string();
}

// A word for sh -c: single-quoted, embedded quotes closed and escaped.
inline std::string ShellQuoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct CliResult {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// Runs "traxel-cli ARGS" in folder with input on standard input and collects
// what it wrote and its exit status. With terminal set, the tool runs under
// script(1) on a pseudo terminal; its standard output and error then both
// arrive in Out.
inline CliResult RunCli(const std::string& folder, const std::string& args, const std::string& input = "",
                        bool terminal = false) {
    const std::string in = folder + "/.cli-in", out = folder + "/.cli-out", err = folder + "/.cli-err";
    std::ofstream(in, std::ios::binary) << input;
    std::string command = ShellQuoted(CliToolPath()) + " " + args;
    if (terminal) command = "script -qec " + ShellQuoted(command) + " /dev/null";
    const std::string shell = "cd " + ShellQuoted(folder) + " && " + command + " < " + ShellQuoted(in) + " > " +
                              ShellQuoted(out) + " 2> " + ShellQuoted(err);
    CliResult r;
    const int raw = std::system(shell.c_str());
    r.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.Out = ReadFileBytes(out);
    r.Err = ReadFileBytes(err);
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return r;
}

}  // namespace traxel
