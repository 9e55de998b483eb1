// A joystick script: timed records for the stick and its buttons, the ENTER
// key, the removal of the device and the end of the run, one a line, in the
// program's virtual time.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "Scheduler.h"

namespace emu {

struct ScriptEvent {
    // Record: one record exactly as written, as a faulty driver might
    // deliver it; it is not checked against the device and moves nothing.
    enum class Kind { Axis, Button, Enter, Unplug, Record } kind;
    sim::Nanos at = 0;
    int number = 0;
    int value = 0;
    int line = 0;  // where it was written, for messages
    int type = 0;  // a Record's type byte
};

class JoystickScript {
public:
    // Throws std::invalid_argument naming the line and what is wrong.
    static JoystickScript parse(const std::string& text);
    static JoystickScript load(const std::string& path);

    const std::vector<ScriptEvent>& events() const { return events_; }
    std::optional<sim::Nanos> end() const { return end_; }
    // The latest time any line names.
    sim::Nanos last_time() const;
    bool has_enter() const;
    // Throws std::invalid_argument when a record names an axis or button the device lacks.
    void check_against(int axes, int buttons) const;
    void add(const ScriptEvent& event) { events_.push_back(event); }

private:
    std::vector<ScriptEvent> events_;
    std::optional<sim::Nanos> end_;
};

// "1.5", "250ms", "2s": a time in seconds unless it says ms. Throws std::invalid_argument.
sim::Nanos parse_time(const std::string& text);

}  // namespace emu
