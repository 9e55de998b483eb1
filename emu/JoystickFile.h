// The joystick as the open file the program holds: its status flags, its
// reader on the simulated device, and the answers to the calls the filter
// traps on its descriptor.
#pragma once
#include <optional>
#include <vector>

#include "JoystickDevice.h"

namespace emu {

class JoystickFile {
public:
    // `device` null: nothing at the device path.
    explicit JoystickFile(sim::JoystickDevice* device) : device_(device) {}

    // 0 when opened, or -ENOENT (no device, or removed), -EBUSY (already open).
    long open(int flags);
    bool is_open() const { return reader_ >= 0; }
    bool nonblocking() const;
    // -EAGAIN when nothing is pending, whatever the flags: a blocking read's
    // wait is the caller's.
    long read(js_event* into, size_t bytes);
    bool pending() const { return is_open() && device_->pending(reader_); }
    long ioctl(unsigned long request, std::vector<unsigned char>& out);
    // F_GETFL and F_SETFL are answered here; nothing for the commands the
    // placeholder descriptor can answer itself (F_GETFD, F_SETFD).
    std::optional<long> fcntl(int command, unsigned long arg);

private:
    sim::JoystickDevice* device_;
    int reader_ = -1;
    int flags_ = 0;
};

}  // namespace emu
