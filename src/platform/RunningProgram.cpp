/*
 * Finds the running executable's full path by reading the link Linux keeps at /proc/self/exe.
 */
#include "platform/RunningProgram.h"

#include <unistd.h>

#include <climits>

namespace traxel {

std::string RunningProgramPath() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

}  // namespace traxel
