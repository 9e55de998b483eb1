// The stick as the device samples it. With no report rate every change
// reaches the device at once; with one, the axes are reported continuously,
// each report off by up to the jitter, as a real stick's potentiometers are.
#pragma once
#include <cstdint>
#include <random>
#include <vector>

#include "JoystickDevice.h"
#include "Scheduler.h"

namespace emu {

class StickReporter {
public:
    StickReporter(sim::Scheduler& clock, sim::JoystickDevice& device, double rate_hz = 0, int jitter = 0, uint32_t seed = 1);
    // Where the person holds the stick; reported now, or at the next report.
    void set_axis(int number, int value);
    void set_button(int number, bool pressed);
    int axis(int number) const { return held_.at(number); }

private:
    void report();

    sim::Scheduler& clock_;
    sim::JoystickDevice& device_;
    sim::Nanos period_ = 0;
    int jitter_;
    std::vector<int> held_;
    std::mt19937 noise_;
};

}  // namespace emu
