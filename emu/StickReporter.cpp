/*
 * Holds the position of each axis and passes it to the device by one of two routes: straight from
 * set_axis while the period is zero, or from a clock callback that arms itself again after each
 * report. Button changes take neither route and go straight to the device.
 */
#include "StickReporter.h"

#include <cmath>

namespace emu {

StickReporter::StickReporter(sim::Scheduler& clock, sim::JoystickDevice& device, double rate_hz, int jitter, uint32_t seed)
    : clock_(clock), device_(device), jitter_(jitter < 0 ? 0 : jitter), held_(device.config().axes, 0), noise_(seed) {
    if (rate_hz > 0) {
        period_ = static_cast<sim::Nanos>(std::llround(sim::kSecond / rate_hz));
        // A rate high enough to round the period to 0 would otherwise select the immediate route,
        // which period_ == 0 stands for.
        if (period_ == 0) period_ = 1;
        clock_.after(period_, [this] { report(); });
    }
}

void StickReporter::set_axis(int number, int value) {
    if (number < 0 || number >= static_cast<int>(held_.size())) return;
    held_[number] = value;
    if (period_ == 0) device_.move_axis(number, value);
}

void StickReporter::set_button(int number, bool pressed) { device_.set_button(number, pressed); }

void StickReporter::report() {
    if (!device_.present()) return;  // a stick that is gone stops reporting
    std::uniform_int_distribution<int> offset(-jitter_, jitter_);
    for (size_t number = 0; number < held_.size(); ++number)
        device_.move_axis(static_cast<int>(number), held_[number] + (jitter_ ? offset(noise_) : 0));
    clock_.after(period_, [this] { report(); });
}

}  // namespace emu
