// The seccomp filter the child runs under: it stops, for the tracer, only the
// system calls the emulator answers, so every other call runs untraced at
// full speed. Both x86 system-call tables are covered, so the filter serves
// a 64-bit and an i386 child alike.
#pragma once
#include <linux/filter.h>

#include <cstdint>
#include <vector>

namespace emu {

// What a trap stop is for, carried in the filter's return data.
enum class Trapped : uint16_t {
    Ioperm = 1,
    Iopl,
    Open,          // path in the first argument
    OpenAt,        // path in the second argument
    JoystickRead,  // read() on the joystick's descriptor
    ConsoleRead,   // read() on standard input: the ENTER prompt
    JoystickIoctl,
    JoystickFcntl,
    ClockGettime,    // 64-bit timespec
    ClockGettime32,  // i386 clock_gettime with its 32-bit timespec
};

struct Trap {
    Trapped call;
    bool i386;  // which system-call table, and so which argument registers
};

// Trap data: the call in the low byte, the table in kI386Table.
constexpr uint32_t kI386Table = 0x100;

// Stops ioperm, iopl, open, openat and clock_gettime always; read, ioctl
// and fcntl only on `joystick_fd` (and read also on standard input).
std::vector<sock_filter> build_filter(int joystick_fd);
// In the child, before exec. Returns false with errno set.
bool install_filter(const std::vector<sock_filter>& program);
Trap decode_trap(unsigned long event_message);

}  // namespace emu
