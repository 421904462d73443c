#pragma once
// Helpers for tests that need real processes: a one-way signal through a
// pipe, running a body in a forked child, and waiting for its exit code.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace testproc {

// A one-way signal between processes.
struct Signal {
    int fd[2];
    Signal() { EXPECT_EQ(::pipe(fd), 0); }
    ~Signal() {
        ::close(fd[0]);
        ::close(fd[1]);
    }
    void Send() { EXPECT_EQ(::write(fd[1], "x", 1), 1); }
    void Wait() {
        char c;
        EXPECT_EQ(::read(fd[0], &c, 1), 1);
    }
};

// Runs body in a child process; the exit code is 0 when body returned
// true. The child never returns into the test runner.
inline pid_t Spawn(const std::function<bool()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        bool ok = false;
        try {
            ok = body();
        } catch (...) {
            ok = false;
        }
        ::_exit(ok ? 0 : 1);
    }
    return pid;
}

inline int ExitCode(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testproc
