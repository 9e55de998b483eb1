// Behaviour follows the kernel's joystick driver as the notes on the
// hardware record it: records only once a reader's start-up records are all
// served, the overflow that drops the queue and starts over, ENODEV after
// removal even with records still queued.
#include "JoystickDevice.h"

#include <asm/ioctl.h>

#include <algorithm>
#include <cerrno>

namespace sim {

JoystickDevice::JoystickDevice(Scheduler& clock, Config config)
    : clock_(clock), config_(std::move(config)), axes_(config_.axes, 0), buttons_(config_.buttons, 0) {}

void JoystickDevice::move_axis(int number, int value) {
    if (!present_ || number < 0 || number >= config_.axes) return;
    value = std::clamp(value, -kAxisLimit, kAxisLimit);
    if (axes_[number] == value) return;
    axes_[number] = value;
    pass(JS_EVENT_AXIS, number, value);
}

void JoystickDevice::set_button(int number, bool pressed) {
    if (!present_ || number < 0 || number >= config_.buttons) return;
    const int value = pressed ? 1 : 0;
    if (buttons_[number] == value) return;
    buttons_[number] = value;
    pass(JS_EVENT_BUTTON, number, value);
}

void JoystickDevice::deliver_raw(uint8_t type, uint8_t number, int16_t value) {
    if (present_) pass(type, number, value);
}

void JoystickDevice::unplug() {
    present_ = false;
    for (Reader& reader : readers_) reader.queue.clear();
}

void JoystickDevice::pass(uint8_t type, int number, int value) {
    const js_event record{stamp(), static_cast<int16_t>(value), type, static_cast<uint8_t>(number)};
    for (Reader& reader : readers_) {
        // While start-up records are still being served they carry the
        // current values; the change is not queued on top.
        if (reader.startup < startup_count()) continue;
        reader.queue.push_back(record);
        if (reader.queue.size() == kQueueSize) {
            reader.queue.clear();
            reader.startup = 0;
            ++overflows_;
        }
    }
}

int JoystickDevice::open() {
    if (!present_) return -ENODEV;
    readers_.emplace_back();
    return static_cast<int>(readers_.size()) - 1;
}

bool JoystickDevice::pending(int reader) const {
    const Reader& r = readers_.at(reader);
    return present_ && (r.startup < startup_count() || !r.queue.empty());
}

js_event JoystickDevice::startup_record(int index) const {
    // Buttons first, then axes, each with the value it has now.
    if (index < config_.buttons)
        return {stamp(), static_cast<int16_t>(buttons_[index]), JS_EVENT_BUTTON | JS_EVENT_INIT,
                static_cast<uint8_t>(index)};
    const int number = index - config_.buttons;
    return {stamp(), static_cast<int16_t>(axes_[number]), JS_EVENT_AXIS | JS_EVENT_INIT, static_cast<uint8_t>(number)};
}

long JoystickDevice::read(int reader, js_event* into, size_t bytes) {
    if (!present_) return -ENODEV;
    if (bytes < sizeof(js_event)) return -EINVAL;
    Reader& r = readers_.at(reader);
    if (!pending(reader)) return -EAGAIN;
    const size_t room = bytes / sizeof(js_event);
    size_t served = 0;
    while (served < room && r.startup < startup_count()) into[served++] = startup_record(r.startup++);
    while (served < room && !r.queue.empty()) {
        into[served++] = r.queue.front();
        r.queue.pop_front();
    }
    records_read_ += served;
    return static_cast<long>(served * sizeof(js_event));
}

long JoystickDevice::ioctl(unsigned long request, std::vector<unsigned char>& out) const {
    out.clear();
    if (!present_) return -ENODEV;
    switch (request) {
        case JSIOCGAXES: out.push_back(static_cast<unsigned char>(config_.axes)); return 0;
        case JSIOCGBUTTONS: out.push_back(static_cast<unsigned char>(config_.buttons)); return 0;
        case JSIOCGVERSION:
            for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>(kVersion >> shift));
            return 0;
    }
    if ((request & ~(static_cast<unsigned long>(_IOC_SIZEMASK) << _IOC_SIZESHIFT)) == JSIOCGNAME(0)) {
        // min(len, strlen + 1): a name longer than the buffer arrives without its NUL.
        const size_t length = std::min<size_t>(_IOC_SIZE(request), config_.name.size() + 1);
        out.assign(config_.name.begin(), config_.name.end());
        out.push_back(0);
        out.resize(length);
        return static_cast<long>(length);
    }
    return -EINVAL;
}

}  // namespace sim
