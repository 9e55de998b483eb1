/*
 * Launches the program as a traced child and drives it from stop to stop. start() has to come
 * first and leaves the child halted at its exec event; run() then resumes it, waits, sorts each
 * stop by signal and ptrace event, and lets the handler act on it through a Tracee, whose
 * registers are flushed before the next resume. pid_ is positive while there is a child to kill or
 * collect and -1 otherwise.
 */
#include "Tracer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace emu {

namespace {

// The code segments Linux gives 32-bit and 64-bit user code on x86-64.
constexpr unsigned long long kUserCs32 = 0x23;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// In the child: reports why it cannot go on, through the close-on-exec pipe, and ends.
[[noreturn]] void child_fail(int report_fd, int stage) {
    const int report[2] = {stage, errno};
    [[maybe_unused]] ssize_t ignored = write(report_fd, report, sizeof report);
    // _exit skips the exit handlers and buffered output that the child copied from the emulator at
    // fork.
    _exit(127);
}

enum Stage { kRedirect = 1, kTraceMe, kFilter, kExec };

const char* stage_text(int stage) {
    switch (stage) {
        case kRedirect: return "setting up its descriptors";
        case kTraceMe: return "asking to be traced";
        case kFilter: return "installing the seccomp filter";
        default: return "starting it";
    }
}

}  // namespace

Tracer::~Tracer() {
    if (pid_ > 0) reap(true);
}

void Tracer::start(const Launch& launch) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) fail("cannot make a pipe");
    std::vector<char*> argv;
    for (const std::string& arg : launch.argv) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) fail("cannot fork");
    if (pid == 0) {
        // Terminal signals reach the emulator alone, which ends the program
        // itself. From its own group the program still writes to the terminal,
        // even where the terminal would stop background writers.
        setpgid(0, 0);
        // An ignored signal stays ignored across exec, so this holds for the program too. For the
        // same reason SIGPIPE, which main ignores, needs its default back.
        signal(SIGTTOU, SIG_IGN);
        signal(SIGPIPE, SIG_DFL);
        // A sanitized program's leak check traces the program itself at exit,
        // which a traced program cannot do: it would fail every run.
        const char* asan = getenv("ASAN_OPTIONS");
        if (!asan || !strstr(asan, "detect_leaks"))
            setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0").c_str(), 1);
        // dup2 makes a copy without the close-on-exec flag, so the copy survives exec while an
        // original opened with O_CLOEXEC does not.
        if (dup2(launch.stdin_fd, STDIN_FILENO) < 0) child_fail(report[1], kRedirect);
        if (launch.stdout_fd >= 0 && dup2(launch.stdout_fd, STDOUT_FILENO) < 0) child_fail(report[1], kRedirect);
        const int null_fd = open("/dev/null", O_RDONLY);
        if (null_fd < 0 || dup2(null_fd, launch.reserved_fd) < 0) child_fail(report[1], kRedirect);
        close(null_fd);
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) child_fail(report[1], kTraceMe);
        raise(SIGSTOP);  // the tracer sets its options before any trap can fire
        if (!install_filter(launch.filter)) child_fail(report[1], kFilter);
        execv(launch.path.c_str(), argv.data());
        child_fail(report[1], kExec);
    }
    pid_ = pid;
    // With this write end still open, the read below would wait forever after a successful exec.
    close(report[1]);
    int status = 0;
    if (waitpid(pid_, &status, __WALL) != pid_) fail("cannot wait for the program");
    if (WIFSTOPPED(status) && WSTOPSIG(status) == SIGSTOP) {
        // TRACEEXEC turns the exec into the event stop checked below, and EXITKILL has the kernel
        // kill the child if the emulator dies.
        const long options = PTRACE_O_TRACESECCOMP | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL;
        if (ptrace(PTRACE_SETOPTIONS, pid_, nullptr, reinterpret_cast<void*>(options)) != 0) fail("cannot trace the program");
        if (ptrace(PTRACE_CONT, pid_, nullptr, nullptr) != 0) fail("cannot trace the program");
        if (waitpid(pid_, &status, __WALL) != pid_) fail("cannot wait for the program");
    }
    int reason[2] = {0, 0};
    // A successful exec closes the child's end of the pipe, so the read returns 0. Only a failed
    // step sends the two integers, stage and errno.
    const bool reported = read(report[0], reason, sizeof reason) == static_cast<ssize_t>(sizeof reason);
    close(report[0]);
    if (reported) {
        reap(true);
        // reap() may have changed errno; fail() has to print the child's.
        errno = reason[1];
        fail(std::string("cannot run ") + launch.path + " (" + stage_text(reason[0]) + ")");
    }
    // At the exec event the status is 0x4057f: event 4, SIGTRAP (5), then the stop marker 0x7f.
    // Shifted right by 8 it is 0x405, which is 5 | 4 << 8.
    if (!(WIFSTOPPED(status) && status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXEC << 8)))) {
        reap(true);
        throw std::runtime_error("cannot run " + launch.path + ": it did not reach its first instruction under the tracer");
    }
    Tracee child(pid_);
    i386_ = child.regs().cs == kUserCs32;
}

Tracer::Outcome Tracer::run(Handler& handler) {
    Tracee child(pid_);
    child.set_i386(i386_);
    int deliver = 0;
    for (;;) {
        // ESRCH is let through because the child can be killed while it is stopped, for instance
        // by kill_child(); the wait below then collects its end.
        if (ptrace(PTRACE_CONT, pid_, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver))) != 0 && errno != ESRCH)
            fail("cannot resume the program");
        deliver = 0;
        int status = 0;
        while (waitpid(pid_, &status, __WALL) < 0) {
            // A signal to the emulator (an interrupt) may end the run while the
            // program runs or waits at its prompt.
            if (errno != EINTR) fail("cannot wait for the program");
            if (!handler.keep_running()) return reap(true);
        }
        if (WIFEXITED(status)) {
            // The wait has already collected the child, so its number may be reused; -1 keeps the
            // destructor from killing a stranger.
            pid_ = -1;
            return {Outcome::How::Exited, WEXITSTATUS(status)};
        }
        if (WIFSIGNALED(status)) {
            pid_ = -1;
            // A death by signal once the handler has stopped the run counts as Ended, not as the
            // program's own failure.
            return {handler.keep_running() ? Outcome::How::Signalled : Outcome::How::Ended, WTERMSIG(status)};
        }
        if (!WIFSTOPPED(status)) continue;
        child.forget();
        const int signal = WSTOPSIG(status);
        const int event = status >> 16;
        if (signal == SIGTRAP && event == PTRACE_EVENT_SECCOMP) {
            unsigned long message = 0;
            if (ptrace(PTRACE_GETEVENTMSG, pid_, nullptr, &message) != 0) fail("cannot read the trapped call");
            handler.on_syscall(child, decode_trap(message));
        } else if (signal == SIGTRAP && event == PTRACE_EVENT_EXEC) {
            // The program may itself exec another one of the other width, so the mode is read
            // again each time.
            child.set_i386(child.regs().cs == kUserCs32);
        } else if (signal == SIGSEGV) {
            if (!handler.on_fault(child)) deliver = SIGSEGV;
        } else {
            deliver = signal;
        }
        child.flush();
        if (!handler.keep_running()) return reap(true);
    }
}

void Tracer::kill_child() {
    if (pid_ > 0) kill(pid_, SIGKILL);
}

Tracer::Outcome Tracer::reap(bool killed) {
    // SIGKILL ends even a stopped child. The loop passes over any stops still queued until the
    // wait reports the end, or fails because there is no child left.
    if (killed) kill(pid_, SIGKILL);
    for (;;) {
        int status = 0;
        if (waitpid(pid_, &status, __WALL) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    }
    pid_ = -1;
    return {Outcome::How::Ended, 0};
}

}  // namespace emu
