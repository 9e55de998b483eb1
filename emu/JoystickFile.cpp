#include "JoystickFile.h"

#include <fcntl.h>

#include <cerrno>

namespace emu {

namespace {

// The status flags F_SETFL may change on Linux; the rest stay as opened.
constexpr int kSettableFlags = O_APPEND | O_ASYNC | O_DIRECT | O_NOATIME | O_NONBLOCK;

}  // namespace

long JoystickFile::open(int flags) {
    if (!device_ || !device_->present()) return -ENOENT;
    if (is_open()) return -EBUSY;
    const int reader = device_->open();
    if (reader < 0) return reader;
    reader_ = reader;
    flags_ = flags & ~(O_CREAT | O_EXCL | O_NOCTTY | O_TRUNC | O_CLOEXEC);
    return 0;
}

bool JoystickFile::nonblocking() const { return (flags_ & O_NONBLOCK) != 0; }

long JoystickFile::read(js_event* into, size_t bytes) {
    if (!is_open()) return -EBADF;
    return device_->read(reader_, into, bytes);
}

long JoystickFile::ioctl(unsigned long request, std::vector<unsigned char>& out) {
    out.clear();
    if (!is_open()) return -EBADF;
    return device_->ioctl(request, out);
}

std::optional<long> JoystickFile::fcntl(int command, unsigned long arg) {
    if (!is_open()) return -EBADF;
    switch (command) {
        case F_GETFL: return flags_;
        case F_SETFL: flags_ = (flags_ & ~kSettableFlags) | (static_cast<int>(arg) & kSettableFlags); return 0;
        case F_GETFD: case F_SETFD: return std::nullopt;
        default: return -EINVAL;  // duplicating or locking the placeholder would not reach the device
    }
}

}  // namespace emu
