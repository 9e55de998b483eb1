// The one-screen account of a run: how it ended, what crossed the line,
// where the machine stands, and anything lost or refused.
#pragma once
#include <cstdint>
#include <string>

#include "Scheduler.h"

namespace emu {

struct RunFacts {
    std::string ended;  // how the run ended, in words
    sim::Nanos virtual_time = 0;
    double real_seconds = 0;
    int frames_out = 0;
    uint64_t bytes_out = 0;
    int replies_in = 0;
    uint64_t bytes_in = 0;
    int x = 0, y = 0, z = 0, mode = 0;
    uint64_t lost_bytes = 0, stray_bytes = 0;
    int refused_frames = 0, ignored_plots = 0, out_of_range_moves = 0;
    uint64_t port_accesses = 0, trapped_calls = 0;
    std::string port_grant;  // what became of the program's port request
    std::string joystick;    // what the program did with the joystick
    std::string console_input;
};

std::string format_summary(const RunFacts& facts);

}  // namespace emu
