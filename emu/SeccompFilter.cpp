/*
 * Builds and installs a seccomp filter that stops the process for its tracer at a chosen few
 * system calls and lets the others run at full speed. build_filter tests the architecture and
 * emits one block of tests per call table through Assembler, which fills in the jump distances
 * last. A stopped call carries its Trapped number and a table flag in the filter's return value,
 * and decode_trap takes the two apart again.
 */
#include "SeccompFilter.h"

#include <linux/audit.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>

#include <cstddef>
#include <stdexcept>
#include <string>

namespace emu {

namespace {

// The two tables' numbers, written out: the host's <sys/syscall.h> knows one.
struct Table {
    uint32_t arch;
    // Goes into the trace value to tell the tables apart; zero means x86-64.
    uint32_t flag;
    // A value of -1 marks a call that the table lacks. The initialisers below are positional, so
    // they must follow this order.
    int ioperm, iopl, open, openat, read, ioctl, fcntl, fcntl64, clock_gettime, clock_gettime64;
};
constexpr Table kX86_64{AUDIT_ARCH_X86_64, 0, 173, 172, 2, 257, 0, 16, 72, -1, 228, -1};
constexpr Table kI386{AUDIT_ARCH_I386, kI386Table, 101, 110, 5, 295, 3, 54, 55, 221, 265, 403};

constexpr uint32_t kArchOffset = offsetof(seccomp_data, arch);
constexpr uint32_t kNrOffset = offsetof(seccomp_data, nr);
constexpr uint32_t kArg0LowOffset = offsetof(seccomp_data, args);  // little-endian: the low word of args[0]

// Straight-line BPF with forward jumps to named labels, resolved at the end.
class Assembler {
public:
    int label() { return next_label_++; }
    // Labels not yet bound hold -1, which finish() turns into an error if something jumps to them.
    void bind(int label) { bound_.resize(next_label_, -1), bound_[label] = static_cast<int>(code_.size()); }
    void load(uint32_t offset) { emit(BPF_LD | BPF_W | BPF_ABS, offset); }
    void ret(uint32_t value) { emit(BPF_RET | BPF_K, value); }
    // if A == value goto target (else fall through)
    void jump_if(uint32_t value, int target) {
        // The target may not be placed yet, so the jump's own index is noted and finish() fills in
        // jt. The false branch stays 0, which means the next instruction.
        jumps_.push_back({code_.size(), target});
        emit(BPF_JMP | BPF_JEQ | BPF_K, value);
    }
    std::vector<sock_filter> finish() {
        bound_.resize(next_label_, -1);
        for (const auto& [at, target] : jumps_) {
            const int to = bound_.at(target);
            // BPF counts from the instruction after the jump: from 3 to 7 the offset is 3. The
            // field has 8 bits and cannot go backwards, hence the range check.
            const long offset = to - static_cast<long>(at) - 1;
            if (to < 0 || offset < 0 || offset > 255) throw std::logic_error("seccomp filter jump out of reach");
            code_[at].jt = static_cast<uint8_t>(offset);
        }
        return code_;
    }

private:
    void emit(uint16_t op, uint32_t k) { code_.push_back(sock_filter{op, 0, 0, k}); }
    std::vector<sock_filter> code_;
    std::vector<std::pair<size_t, int>> jumps_;
    std::vector<int> bound_;
    int next_label_ = 0;
};

// The kernel hands the low 16 bits of this value to the tracer. The call must fit in the low byte
// and the flag lie above it, or decode_trap would mix them up.
uint32_t trace(Trapped call, const Table& table) {
    return SECCOMP_RET_TRACE | table.flag | static_cast<uint32_t>(call);
}

void emit_table(Assembler& a, const Table& table, int joystick_fd) {
    struct Always { int nr; Trapped call; };
    // On i386 the older clock_gettime fills a structure with 32-bit seconds and so needs its own
    // number; clock_gettime64 shares the one used for x86-64.
    const Always always[] = {
        {table.ioperm, Trapped::Ioperm},
        {table.iopl, Trapped::Iopl},
        {table.open, Trapped::Open},
        {table.openat, Trapped::OpenAt},
        {table.clock_gettime, table.flag ? Trapped::ClockGettime32 : Trapped::ClockGettime},
        {table.clock_gettime64, Trapped::ClockGettime},
    };
    const int read = a.label(), ioctl = a.label(), fcntl = a.label();
    std::vector<std::pair<int, Trapped>> returns;
    a.load(kNrOffset);
    for (const Always& entry : always) {
        if (entry.nr < 0) continue;
        const int target = a.label();
        returns.emplace_back(target, entry.call);
        a.jump_if(static_cast<uint32_t>(entry.nr), target);
    }
    // These calls matter only for certain descriptors, so they branch to a second test instead of
    // trapping at once.
    a.jump_if(static_cast<uint32_t>(table.read), read);
    a.jump_if(static_cast<uint32_t>(table.ioctl), ioctl);
    a.jump_if(static_cast<uint32_t>(table.fcntl), fcntl);
    if (table.fcntl64 >= 0) a.jump_if(static_cast<uint32_t>(table.fcntl64), fcntl);
    a.ret(SECCOMP_RET_ALLOW);
    for (const auto& [target, call] : returns) {
        a.bind(target);
        a.ret(trace(call, table));
    }
    // Descriptors are ints: the kernel looks at the low word only.
    const int console = a.label();
    a.bind(read);
    // This overwrites the call number in the accumulator, which is fine because each path from
    // here ends in a return.
    a.load(kArg0LowOffset);
    a.jump_if(0, console);
    const int joystick_read = a.label();
    a.jump_if(static_cast<uint32_t>(joystick_fd), joystick_read);
    a.ret(SECCOMP_RET_ALLOW);
    a.bind(console);
    a.ret(trace(Trapped::ConsoleRead, table));
    a.bind(joystick_read);
    a.ret(trace(Trapped::JoystickRead, table));
    for (const auto& [label, call] : {std::pair{ioctl, Trapped::JoystickIoctl}, std::pair{fcntl, Trapped::JoystickFcntl}}) {
        a.bind(label);
        a.load(kArg0LowOffset);
        const int hit = a.label();
        a.jump_if(static_cast<uint32_t>(joystick_fd), hit);
        a.ret(SECCOMP_RET_ALLOW);
        a.bind(hit);
        a.ret(trace(call, table));
    }
}

}  // namespace

// The descriptor is compiled into the program as a constant, so it must be settled before the
// filter is built.
std::vector<sock_filter> build_filter(int joystick_fd) {
    Assembler a;
    const int x86_64 = a.label(), i386 = a.label();
    // The architecture comes first because the same number names different calls: 5 is open on
    // i386 but fstat on x86-64.
    a.load(kArchOffset);
    a.jump_if(kX86_64.arch, x86_64);
    a.jump_if(kI386.arch, i386);
    a.ret(SECCOMP_RET_ALLOW);
    a.bind(x86_64);
    emit_table(a, kX86_64, joystick_fd);
    a.bind(i386);
    emit_table(a, kI386, joystick_fd);
    return a.finish();
}

bool install_filter(const std::vector<sock_filter>& program) {
    sock_fprog fprog{static_cast<unsigned short>(program.size()), const_cast<sock_filter*>(program.data())};
    // Without this flag the kernel refuses a filter from an unprivileged process. The filter then
    // survives exec and cannot be removed.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &fprog) == 0;
}

Trap decode_trap(unsigned long event_message) {
    return Trap{static_cast<Trapped>(event_message & 0xFF), (event_message & kI386Table) != 0};
}

}  // namespace emu
