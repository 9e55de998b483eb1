// The emulator's command line.
#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "JoystickDevice.h"
#include "Machine.h"
#include "Scheduler.h"

namespace emu {

struct UsageError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

struct Options {
    bool help = false;
    std::string script;  // empty: the keyboard
    bool keyboard = false;
    std::string wire_log, console;
    std::string svg, hpgl;  // the picture of what the machine engraved
    bool wire_times = false;
    bool refuse_ports = false;
    bool joystick = true;
    std::optional<sim::Nanos> unplug_at;
    sim::JoystickDevice::Config device;
    double rate_hz = 0;
    int jitter = 0;
    unsigned seed = 1;
    sim::MachineConfig machine;
    std::vector<sim::Fault> faults;
    std::optional<sim::Nanos> time_limit;
    sim::Nanos settle = 1 * sim::kSecond;
    bool quiet = false;
    bool pin = true;
    std::string program;  // empty: the jorvane beside the emulator
    std::vector<std::string> program_args;
};

// Throws UsageError with a one-line reason.
Options parse_options(int argc, char** argv);
// KIND@ARGUMENTS, as --fault takes it. Throws UsageError.
sim::Fault parse_fault(const std::string& text);
const char* usage_text();

}  // namespace emu
