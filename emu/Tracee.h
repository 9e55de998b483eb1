// The traced child while it is stopped: its registers, with the system-call
// arguments of either table, and its memory.
#pragma once
#include <sys/types.h>
#include <sys/user.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace emu {

class Tracee {
public:
    explicit Tracee(pid_t pid) : pid_(pid) {}
    pid_t pid() const { return pid_; }
    // Whether the program runs in 32-bit mode; read from the code segment at exec.
    bool i386() const { return i386_; }
    void set_i386(bool i386) { i386_ = i386; }

    // The registers are fetched once per stop and written back only if changed.
    user_regs_struct& regs();
    void changed() { dirty_ = true; }
    // Before the child goes on: writes the registers back if they changed.
    void flush();
    void forget() { loaded_ = dirty_ = false; }

    // System-call arguments, 0-based, from the table the call came through.
    uint64_t arg(int index, bool i386_table);
    // Answers the stopped system call with `result` without running it.
    void skip_syscall(long result);

    bool read(uint64_t address, void* into, size_t size);
    bool write(uint64_t address, const void* from, size_t size);
    // A NUL-terminated string of at most `limit` bytes; nothing if unreadable.
    std::optional<std::string> read_string(uint64_t address, size_t limit);

private:
    pid_t pid_;
    bool i386_ = false;
    user_regs_struct regs_{};
    bool loaded_ = false, dirty_ = false;
};

}  // namespace emu
