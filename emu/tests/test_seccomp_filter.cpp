// The seccomp filter: which calls of which table stop for the tracer, and
// which run untraced. The program is evaluated here on seccomp_data as the
// kernel builds it, and also loaded into a real kernel.
#include <gtest/gtest.h>

#include <linux/audit.h>
#include <linux/seccomp.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

#include "SeccompFilter.h"

namespace {

// Has to differ from the descriptors the tests use for other files, 0, 1, 3, 4, 5 and 55, or those
// calls would be taken for joystick calls.
constexpr int kJoystickFd = 100;

// Classic BPF as the filter uses it: absolute word loads, equality jumps, returns.
uint32_t evaluate(const std::vector<sock_filter>& program, const seccomp_data& data) {
    uint32_t a = 0;
    for (size_t pc = 0; pc < program.size(); ++pc) {
        const sock_filter& insn = program[pc];
        switch (insn.code) {
            case BPF_LD | BPF_W | BPF_ABS: {
                // A load has to lie wholly inside seccomp_data; the kernel refuses a filter that
                // reads beyond it.
                EXPECT_LE(insn.k + 4, sizeof data);
                std::memcpy(&a, reinterpret_cast<const char*>(&data) + insn.k, 4);
                break;
            }
            // Jump distances count from the next instruction, and the loop's own ++pc supplies
            // that step: with jt 0 and jf 2 at index 5, a match goes on at 6 and a mismatch at 8.
            case BPF_JMP | BPF_JEQ | BPF_K: pc += a == insn.k ? insn.jt : insn.jf; break;
            case BPF_RET | BPF_K: return insn.k;
            default: ADD_FAILURE() << "unexpected BPF instruction " << insn.code; return 0;
        }
    }
    // The kernel would not load such a program, since a filter must end in a return. The 0
    // returned here is neither the allow nor the trace action, so the caller's check fails as
    // well.
    ADD_FAILURE() << "the filter ran off its end";
    return 0;
}

// One system call as the kernel would describe it, and the expected verdict. The field call is
// compared only when traced is true; the other rows leave it at {}.
struct CallCase {
    const char* name;
    uint32_t arch;
    int nr;
    uint64_t arg0;
    bool traced;
    emu::Trapped call;
};
std::ostream& operator<<(std::ostream& os, const CallCase& c) { return os << c.name; }

class Filter : public ::testing::TestWithParam<CallCase> {};

TEST_P(Filter, StopsExactlyTheCallsTheEmulatorAnswers) {
    const CallCase& c = GetParam();
    seccomp_data data{};
    data.arch = c.arch;
    data.nr = c.nr;
    data.args[0] = c.arg0;
    const uint32_t action = evaluate(emu::build_filter(kJoystickFd), data);
    if (!c.traced) {
        EXPECT_EQ(action, SECCOMP_RET_ALLOW);
        return;
    }
    // The action sits in the upper 16 bits of the return value. The lower 16 are data passed to
    // the tracer, and the filter uses them to say which call stopped and from which table.
    ASSERT_EQ(action & SECCOMP_RET_ACTION_FULL, SECCOMP_RET_TRACE);
    const emu::Trap trap = emu::decode_trap(action & SECCOMP_RET_DATA);
    EXPECT_EQ(trap.call, c.call);
    EXPECT_EQ(trap.i386, c.arch == AUDIT_ARCH_I386);
}

using emu::Trapped;
constexpr uint32_t X64 = AUDIT_ARCH_X86_64, I386 = AUDIT_ARCH_I386;
// The two tables number their calls differently: read is 0 on x86-64 but 3 on i386, so a number
// means something only together with its arch. For read, ioctl and fcntl the descriptor decides as
// well: a read of 0 or 100 stops, one of 3 or 5 runs. A call from an architecture that is neither
// of the two is allowed through.
INSTANTIATE_TEST_SUITE_P(
    Calls, Filter,
    ::testing::Values(
        CallCase{"X64Ioperm", X64, 173, 0x3F8, true, Trapped::Ioperm},
        CallCase{"X64Iopl", X64, 172, 3, true, Trapped::Iopl},
        CallCase{"X64Open", X64, 2, 0, true, Trapped::Open},
        CallCase{"X64OpenAt", X64, 257, 0, true, Trapped::OpenAt},
        CallCase{"X64ClockGettime", X64, 228, 1, true, Trapped::ClockGettime},
        CallCase{"X64ReadJoystick", X64, 0, kJoystickFd, true, Trapped::JoystickRead},
        CallCase{"X64ReadStdin", X64, 0, 0, true, Trapped::ConsoleRead},
        CallCase{"X64ReadOtherFile", X64, 0, 3, false, {}},
        CallCase{"X64IoctlJoystick", X64, 16, kJoystickFd, true, Trapped::JoystickIoctl},
        CallCase{"X64IoctlTerminal", X64, 16, 1, false, {}},
        CallCase{"X64FcntlJoystick", X64, 72, kJoystickFd, true, Trapped::JoystickFcntl},
        CallCase{"X64FcntlOther", X64, 72, 4, false, {}},
        // The kernel takes a descriptor's low word only: a high word does not hide it.
        CallCase{"X64ReadJoystickHighWordSet", X64, 0, (uint64_t{1} << 32) | kJoystickFd, true, Trapped::JoystickRead},
        CallCase{"X64Write", X64, 1, 1, false, {}},
        CallCase{"X64NumberOfI386Ioperm", X64, 101, 0, false, {}},  // getrlimit on x86-64
        CallCase{"I386Ioperm", I386, 101, 0x3F8, true, Trapped::Ioperm},
        CallCase{"I386Iopl", I386, 110, 3, true, Trapped::Iopl},
        CallCase{"I386Open", I386, 5, 0, true, Trapped::Open},
        CallCase{"I386OpenAt", I386, 295, 0, true, Trapped::OpenAt},
        CallCase{"I386ClockGettime", I386, 265, 1, true, Trapped::ClockGettime32},
        CallCase{"I386ClockGettime64", I386, 403, 1, true, Trapped::ClockGettime},
        CallCase{"I386ReadJoystick", I386, 3, kJoystickFd, true, Trapped::JoystickRead},
        CallCase{"I386ReadStdin", I386, 3, 0, true, Trapped::ConsoleRead},
        CallCase{"I386ReadOther", I386, 3, 5, false, {}},
        CallCase{"I386IoctlJoystick", I386, 54, kJoystickFd, true, Trapped::JoystickIoctl},
        CallCase{"I386FcntlJoystick", I386, 55, kJoystickFd, true, Trapped::JoystickFcntl},
        CallCase{"I386Fcntl64Joystick", I386, 221, kJoystickFd, true, Trapped::JoystickFcntl},
        CallCase{"I386NumberOfX64Ioperm", I386, 173, 0, false, {}},  // rt_sigreturn on i386
        CallCase{"I386Write", I386, 4, 1, false, {}},
        CallCase{"OtherArchitecture", AUDIT_ARCH_AARCH64, 0, kJoystickFd, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Loaded into the kernel with no tracer, a traced call is not run and fails
// with ENOSYS; an untraced one runs.
TEST(FilterInTheKernel, LoadsAndTrapsOnlyItsCalls) {
    // A loaded filter cannot be taken off again, so a child process takes it and reports through
    // its exit status. It leaves by _exit, which does not flush output buffers copied from the
    // parent and so avoids printing them twice.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!emu::install_filter(emu::build_filter(kJoystickFd))) _exit(10);
        char byte;
        errno = 0;
        // The -1 alone proves nothing: a read that got through would also fail, with EBADF, if the
        // descriptor is not open. ENOSYS is what shows that the filter stopped it.
        if (syscall(SYS_read, kJoystickFd, &byte, 1) != -1 || errno != ENOSYS) _exit(11);
        errno = 0;
        if (syscall(SYS_read, 55, &byte, 1) != -1 || errno != EBADF) _exit(12);  // ran: no such descriptor
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // False when a signal ended the child; its exit code would then have no meaning.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: not loaded, 11: a trapped read ran, 12: an untraced read was stopped";
}

}  // namespace
