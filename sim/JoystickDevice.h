// A Linux joystick device as a program that opens it sees it: its counts and
// name answered to the requests, start-up records after open and after an
// overflow, a 64-record queue per open file, records stamped in virtual time,
// and removal, after which every read and request fails.
#pragma once
#include <linux/joystick.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "Scheduler.h"

namespace sim {

class JoystickDevice {
public:
    // The ring the kernel keeps per open file. A record that would fill it
    // makes head meet tail: everything queued is dropped and the start-up
    // records are served again, so at most kQueueSize - 1 records wait.
    static constexpr size_t kQueueSize = 64;
    static constexpr int kAxisLimit = 32767;  // values are clamped to +-32767
    static constexpr uint32_t kVersion = 0x020100;

    struct Config {
        int axes = 3;
        int buttons = 12;
        std::string name = "Jorvane bench joystick";
    };

    explicit JoystickDevice(Scheduler& clock) : JoystickDevice(clock, Config{}) {}
    JoystickDevice(Scheduler& clock, Config config);

    // The stick's side. A value equal to the last one reported sends nothing.
    void move_axis(int number, int value);
    void set_button(int number, bool pressed);
    void unplug();
    // A record of any type and number, as a faulty driver might queue it; the
    // stick's state is left as it was.
    void deliver_raw(uint8_t type, uint8_t number, int16_t value);

    bool present() const { return present_; }
    int axis(int number) const { return axes_.at(number); }
    bool button(int number) const { return buttons_.at(number) != 0; }
    const Config& config() const { return config_; }

    // The file side, with results as the kernel gives them: a count, or a
    // negative errno. `open` returns a reader for the other calls.
    int open();
    // Never blocks: -EAGAIN when nothing is pending; the caller decides
    // whether a read waits.
    long read(int reader, js_event* into, size_t bytes);
    bool pending(int reader) const;
    // `out` receives the bytes to copy to the caller's buffer.
    long ioctl(unsigned long request, std::vector<unsigned char>& out) const;

    uint64_t records_read() const { return records_read_; }
    uint64_t overflows() const { return overflows_; }

private:
    struct Reader {
        std::deque<js_event> queue;
        int startup = 0;  // start-up records served so far
    };
    int startup_count() const { return config_.buttons + config_.axes; }
    void pass(uint8_t type, int number, int value);
    js_event startup_record(int index) const;
    uint32_t stamp() const { return static_cast<uint32_t>(clock_.now() / kMilli); }

    Scheduler& clock_;
    Config config_;
    std::vector<int> axes_;
    std::vector<int> buttons_;
    std::vector<Reader> readers_;
    bool present_ = true;
    uint64_t records_read_ = 0, overflows_ = 0;
};

}  // namespace sim
