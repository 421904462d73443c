#pragma once
// A forked child process for the multi-user tests. The child opens the
// database by itself (its own file handle, so its byte-range locks are its
// own as another program's would be) and talks to the parent through two
// pipes, one character per message.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>

namespace traxel::qdrtest {

class ChildProcess {
public:
    class Channel {
    public:
        Channel(int in, int out) : in_(in), out_(out) {}
        void Send(char c) const {
            if (::write(out_, &c, 1) != 1) ::_exit(90);
        }
        char Receive() const {
            char c = 0;
            if (::read(in_, &c, 1) != 1) return 0;
            return c;
        }

    private:
        int in_, out_;
    };

    // Runs `body` in the child; its return value is the exit status. An
    // exception in the child ends it with status 99.
    explicit ChildProcess(const std::function<int(const Channel&)>& body) {
        int toChild[2], toParent[2];
        if (::pipe(toChild) != 0 || ::pipe(toParent) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            ::close(toChild[1]);
            ::close(toParent[0]);
            int status = 99;
            try {
                status = body(Channel(toChild[0], toParent[1]));
            } catch (...) {
                status = 99;
            }
            ::_exit(status);
        }
        ::close(toChild[0]);
        ::close(toParent[1]);
        channel_ = Channel(toParent[0], toChild[1]);
        toChildFd_ = toChild[1];
        fromChildFd_ = toParent[0];
    }
    ~ChildProcess() {
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
        ::close(toChildFd_);
        ::close(fromChildFd_);
    }
    const Channel& Parent() const { return channel_; }
    void Send(char c) const { channel_.Send(c); }
    char Receive() const { return channel_.Receive(); }
    // The child's exit status (-1 when it did not exit normally).
    int Wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    bool waited_ = false;
    Channel channel_{-1, -1};
    int toChildFd_ = -1, fromChildFd_ = -1;
};

}  // namespace traxel::qdrtest
