#pragma once
// Runs the built traxel-cli in a folder of the test's choice, with given
// standard input, and collects what it wrote and its exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace traxel::clitest {

inline std::string CliTool() {
    if (const char* env = std::getenv("TRAXEL_CLI")) return env;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    return (self.parent_path() / "../../src/app/traxel-cli").lexically_normal().string();
}

inline std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct CliResult {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// Runs "traxel-cli ARGS" in folder with input on standard input. With
// terminal set, the tool runs under script(1) on a pseudo terminal; its
// standard output and error then both arrive in Out.
inline CliResult RunCli(const std::string& folder, const std::string& args, const std::string& input = "",
                        bool terminal = false) {
    const std::string in = folder + "/.cli-in", out = folder + "/.cli-out", err = folder + "/.cli-err";
    std::ofstream(in, std::ios::binary) << input;
    std::string command = Quoted(CliTool()) + " " + args;
    if (terminal) command = "script -qec " + Quoted(command) + " /dev/null";
    const std::string shell = "cd " + Quoted(folder) + " && " + command + " < " + Quoted(in) + " > " + Quoted(out) +
                              " 2> " + Quoted(err);
    CliResult r;
    const int raw = std::system(shell.c_str());
    r.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.Out = FileText(out);
    r.Err = FileText(err);
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return r;
}

}  // namespace traxel::clitest
