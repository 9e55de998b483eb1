// Starts the program under ptrace with the seccomp filter in place and runs
// it, handing each trap stop and each port fault to a handler; every other
// signal goes on to the program as it would without a tracer.
#pragma once
#include <linux/filter.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "SeccompFilter.h"
#include "Tracee.h"

namespace emu {

class Tracer {
public:
    struct Launch {
        std::string path;
        std::vector<std::string> argv;
        int stdin_fd = -1;     // the child's standard input
        int stdout_fd = -1;    // and output; -1 leaves the emulator's own
        int reserved_fd = -1;  // a descriptor number held open on /dev/null for the joystick
        std::vector<sock_filter> filter;
    };

    class Handler {
    public:
        virtual ~Handler() = default;
        // A trapped system call at its entry: skip it with an answer, or leave it to run.
        virtual void on_syscall(Tracee& child, const Trap& trap) = 0;
        // A SIGSEGV stop. True when it was a port access now carried out and
        // stepped past; false delivers the signal.
        virtual bool on_fault(Tracee& child) = 0;
        // After each stop: whether the run goes on.
        virtual bool keep_running() = 0;
    };

    struct Outcome {
        enum class How { Exited, Signalled, Ended } how;
        int status = 0;  // exit status, or the signal
    };

    Tracer() = default;
    Tracer(const Tracer&) = delete;
    Tracer& operator=(const Tracer&) = delete;
    ~Tracer();

    // Forks, execs and waits for the exec; throws with a clear message if the
    // program cannot be started.
    void start(const Launch& launch);
    pid_t pid() const { return pid_; }
    // Until the child ends or the handler stops the run (then the child is killed).
    Outcome run(Handler& handler);
    // From any thread: ends the child at once.
    void kill_child();

private:
    Outcome reap(bool killed);

    pid_t pid_ = -1;
    bool i386_ = false;
};

}  // namespace emu
