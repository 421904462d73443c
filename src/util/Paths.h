#pragma once
// The running program's own file and the rule that turns a relative file
// name into a full path.
#include <string>

namespace traxel {

// Full path of the running executable.
std::string ProgramFileName();
// Its folder, with a trailing "/".
std::string ProgramFolder();
// Its file name without folder and extension.
std::string ProgramName();

// The full path of name relative to base:
// - "\" is accepted for "/"; a leading drive ("C:") stands for the root;
// - an empty name is the program file itself;
// - an empty base or "#p" is the program's folder; a base that names a file
//   (its last component has an extension and it holds no "..") is cut to
//   its folder;
// - a name without ".." that starts with "." is an extension: the program's
//   file name with that extension (".ini" -> "<program>.ini");
// - every leading "../" moves the base one folder up (never above the root);
// - a name that is not absolute gets the base in front.
std::string ResolvePath(const std::string& name, const std::string& base = "");

// The full path of a name given on a command line: relative to the current
// working folder, as a terminal user expects ("\" accepted for "/"). An
// empty name stays empty.
std::string AbsolutePath(const std::string& name);

}  // namespace traxel
