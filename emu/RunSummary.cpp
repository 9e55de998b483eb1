/*
 * Formats the facts of a finished run as a fixed block of labelled lines, adding a name to the
 * machine's mode number.
 */
#include "RunSummary.h"

#include <cstdio>

namespace emu {

namespace {

// The numbers are those that --mode takes; one outside 0 to 3 still prints, as unknown.
const char* mode_name(int mode) {
    switch (mode) {
        case 0: return "local";
        case 1: return "DCC";
        case 2: return "HPGL line";
        case 3: return "HPGL file";
    }
    return "unknown";
}

}  // namespace

std::string format_summary(const RunFacts& f) {
    char text[2048];
    // The arguments must keep the order of the lines above them. The casts to unsigned long long
    // match %llu wherever uint64_t is another type, and virtual_time becomes a double before the
    // division so that half a second prints as 0.500. Text beyond 2047 characters is cut off, not
    // written past the buffer.
    std::snprintf(text, sizeof text,
                  "jorvane-emu summary\n"
                  "  ended            %s\n"
                  "  time             %.3f s virtual, %.2f s real\n"
                  "  frames out       %d (%llu bytes)\n"
                  "  replies in       %d (%llu bytes)\n"
                  "  machine at       X %d  Y %d  Z %d, mode %d (%s)\n"
                  "  lost bytes       %llu\n"
                  "  stray bytes      %llu\n"
                  "  refused frames   %d\n"
                  "  ignored plots    %d\n"
                  "  out of range     %d\n"
                  "  port accesses    %llu\n"
                  "  port grant       %s\n"
                  "  joystick         %s\n"
                  "  console input    %s\n"
                  "  trapped calls    %llu\n",
                  f.ended.c_str(), static_cast<double>(f.virtual_time) / sim::kSecond, f.real_seconds, f.frames_out,
                  static_cast<unsigned long long>(f.bytes_out), f.replies_in, static_cast<unsigned long long>(f.bytes_in),
                  f.x, f.y, f.z, f.mode, mode_name(f.mode), static_cast<unsigned long long>(f.lost_bytes),
                  static_cast<unsigned long long>(f.stray_bytes), f.refused_frames, f.ignored_plots, f.out_of_range_moves,
                  static_cast<unsigned long long>(f.port_accesses), f.port_grant.c_str(), f.joystick.c_str(),
                  f.console_input.c_str(), static_cast<unsigned long long>(f.trapped_calls));
    return text;
}

}  // namespace emu
