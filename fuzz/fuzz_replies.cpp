// Fuzz target: arbitrary bytes as the machine's replies and CTS edges, fed to
// the operations of the command set. Whatever the machine answers, the
// program must not crash, hang, overrun the transmit FIFO, or put on the line
// anything but whole, well-formed frames, and nothing once the link has failed.
//
// Input: the number of operations (1 + byte % 4); for each, a selector byte
// and an argument block of six ints (4 bytes little-endian each) and two
// speed bytes, of which the operation uses what it takes; the start values of
// the Position triple (3 ints); a byte whose bit 0 is the CTS level at start
// and bit 1 turns strict replies on, as the programs run the driver; then
// the far end's script to the end of the input (sim/ScriptedFarEnd.h).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "CNC.h"
#include "CNC_MODE.h"
#include "CNC_MOVE.h"
#include "Figure.h"
#include "ScriptedFarEnd.h"
#include "SimBus.h"
#include "UART.h"
#include "frame_shapes.h"
#include "harness.h"

namespace {

struct Triple {
    int X, Y, Z;
};

struct Arguments {
    int n[6];
    unsigned char speed[2];
};

struct Operation {
    const char* name;
    int ints, speeds;  // how many of the block's values the call takes, for the report
    void (*run)(const Arguments& a, Triple& t);
};

const Operation kOperations[] = {
    {"CNC_OUTPUT_COMMANDED_POSITION", 0, 0,
     [](const Arguments&, Triple& t) { CNC_OUTPUT_COMMANDED_POSITION(CNC_PORT, &t.X, &t.Y, &t.Z); }},
    {"CNC_OUTPUT_ABSOLUTE_COMMANDED_POSITION", 0, 0,
     [](const Arguments&, Triple& t) { CNC_OUTPUT_ABSOLUTE_COMMANDED_POSITION(CNC_PORT, &t.X, &t.Y, &t.Z); }},
    {"CNC_CONTOURING_SEGMENT_LENGTH", 1, 0,
     [](const Arguments& a, Triple&) { CNC_CONTOURING_SEGMENT_LENGTH(CNC_PORT, a.n[0]); }},
    {"CNC_CONTOURING_ANGLE", 1, 0, [](const Arguments& a, Triple&) { CNC_CONTOURING_ANGLE(CNC_PORT, a.n[0]); }},
    {"CNC_OUTPUT_SCALE_FACTORS", 0, 0,
     [](const Arguments&, Triple& t) { CNC_OUTPUT_SCALE_FACTORS(CNC_PORT, &t.X, &t.Y, &t.Z); }},
    {"CNC_OUTPUT_BUFFER_TOTAL_BYTE_COUNT", 0, 0,
     [](const Arguments&, Triple&) { CNC_OUTPUT_BUFFER_TOTAL_BYTE_COUNT(CNC_PORT); }},
    {"CNC_RETURN_LOCAL_MODE", 0, 0, [](const Arguments&, Triple&) { CNC_RETURN_LOCAL_MODE(CNC_PORT); }},
    {"CNC_START_DCC_MODE", 0, 0, [](const Arguments&, Triple&) { CNC_START_DCC_MODE(CNC_PORT); }},
    {"CNC_START_HPGL_LINE_MODE", 0, 0, [](const Arguments&, Triple&) { CNC_START_HPGL_LINE_MODE(CNC_PORT); }},
    {"CNC_START_HPGL_FILE_MODE", 0, 0, [](const Arguments&, Triple&) { CNC_START_HPGL_FILE_MODE(CNC_PORT); }},
    {"CNC_OUTPUT_CURRENT_MODE", 0, 0, [](const Arguments&, Triple&) { CNC_OUTPUT_CURRENT_MODE(CNC_PORT); }},
    {"CNC_HPGL_PLOTTER_OFF", 0, 0, [](const Arguments&, Triple&) { CNC_HPGL_PLOTTER_OFF(CNC_PORT); }},
    {"CNC_CHANGE_MODE", 1, 0, [](const Arguments& a, Triple&) { CNC_CHANGE_MODE(CNC_PORT, a.n[0]); }},
    {"CNC_VELOCITY_SELECT", 0, 1, [](const Arguments& a, Triple&) { CNC_VELOCITY_SELECT(CNC_PORT, a.speed[0]); }},
    {"CNC_PLOT_ABSOLUTE", 2, 0, [](const Arguments& a, Triple&) { CNC_PLOT_ABSOLUTE(CNC_PORT, a.n[0], a.n[1]); }},
    {"CNC_PLOT_RELATIVE", 2, 0,
     [](const Arguments& a, Triple& t) { CNC_PLOT_RELATIVE(CNC_PORT, &t.X, &t.Y, &t.Z, a.n[0], a.n[1]); }},
    {"CNC_Init_XYZ", 0, 0, [](const Arguments&, Triple&) { CNC_Init_XYZ(CNC_PORT); }},
    {"CNC_MOVE_XY", 2, 1,
     [](const Arguments& a, Triple& t) { CNC_MOVE_XY(CNC_PORT, &t.X, &t.Y, &t.Z, a.speed[0], a.n[0], a.n[1]); }},
    {"CNC_VELOCITY_Z", 0, 1, [](const Arguments& a, Triple&) { CNC_VELOCITY_Z(CNC_PORT, a.speed[0]); }},
    {"CNC_ZAXIS_RELATIVE_MOVE", 1, 0,
     [](const Arguments& a, Triple& t) { CNC_ZAXIS_RELATIVE_MOVE(CNC_PORT, &t.X, &t.Y, &t.Z, a.n[0]); }},
    {"CNC_ZAXIS_ABSOLUTE_MOVE", 1, 0, [](const Arguments& a, Triple&) { CNC_ZAXIS_ABSOLUTE_MOVE(CNC_PORT, a.n[0]); }},
    {"CNC_MOVE_Z", 1, 1,
     [](const Arguments& a, Triple& t) { CNC_MOVE_Z(CNC_PORT, &t.X, &t.Y, &t.Z, a.speed[0], a.n[0]); }},
    {"Test_Cube", 0, 0, [](const Arguments&, Triple& t) { Test_Cube(&t.X, &t.Y, &t.Z); }},
    {"Test_Lettering", 0, 0, [](const Arguments&, Triple& t) { Test_Lettering(&t.X, &t.Y, &t.Z); }},
    // rayon, PosX, PosY, PosZ, d, a; vs, zd
    {"Circle", 6, 2,
     [](const Arguments& a, Triple& t) {
         Circle(CNC_PORT, a.n[0], &t.X, &t.Y, &t.Z, a.speed[0], a.n[1], a.n[2], a.speed[1], a.n[3], a.n[4], a.n[5]);
     }},
};
constexpr int kOperationCount = sizeof kOperations / sizeof kOperations[0];

struct Planned {
    const Operation* operation;
    Arguments arguments;
};

std::string describe(const std::vector<Planned>& plan, const Triple& start, bool cts_at_start) {
    std::string text;
    for (const Planned& step : plan) {
        text += step.operation->name;
        text += "(";
        for (int k = 0; k < step.operation->ints; ++k) text += (k ? ", " : "") + std::to_string(step.arguments.n[k]);
        for (int k = 0; k < step.operation->speeds; ++k)
            text += (k || step.operation->ints ? ", speed " : "speed ") + std::to_string(step.arguments.speed[k]);
        text += "); ";
    }
    return text + "triple from " + std::to_string(start.X) + ", " + std::to_string(start.Y) + ", " +
           std::to_string(start.Z) + "; CTS " + (cts_at_start ? "up" : "down") + " at start";
}

// Generous: the longest wait (30 s for CTS) polled every 10 ms of virtual
// time is 3000 accesses, and the longest stretch between two frames holds a
// few waits and a reply of at most 63 bytes.
constexpr uint64_t kAccessesPerFrame = 20000;
// The longest delay the script can give CTS is 60 s; the waits add at most 35 s.
constexpr sim::Nanos kTimePerFrame = 120 * sim::kSecond;
// Long enough for every byte still in the UART and every scheduled reply and CTS edge.
constexpr sim::Nanos kSettle = 130 * sim::kSecond;

int frames_taken(const void* far_end) { return static_cast<const sim::ScriptedFarEnd*>(far_end)->frames_taken(); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    std::vector<Planned> plan(1 + in.byte() % 4);
    for (Planned& step : plan) {
        step.operation = &kOperations[in.byte() % kOperationCount];
        for (int& value : step.arguments.n) value = in.i32();
        for (unsigned char& speed : step.arguments.speed) speed = in.byte();
    }
    Triple t{in.i32(), in.i32(), in.i32()};
    const uint8_t flags = in.byte();
    const bool cts_at_start = flags & 1;
    const bool strict = flags & 2;
    fuzz::set_context(describe(plan, t, cts_at_start) + (strict ? "; strict replies" : ""));

    sim::SimBus bus;
    sim::SimBus::install(&bus);
    UART_Clear_Fault();
    UART_Set_Strict_Replies(strict);
    bus.log().clear();  // the machine the far end stands in for has logged its CTS
    sim::ScriptedFarEnd far_end(bus.clock(), bus.log(), bus.uart(),
                                std::vector<unsigned char>(in.rest(), in.rest() + in.rest_size()), cts_at_start);
    fuzz::Watch run;
    run.bus = &bus;
    run.frames_taken = frames_taken;
    run.far_end = &far_end;
    run.limits = {kAccessesPerFrame, kTimePerFrame, kAccessesPerFrame * (in.rest_size() + 8)};
    fuzz::watch(&run);

    FUZZ_CHECK(Initialisation(CNC_PORT) == 0, "Initialisation refused a granted port");
    for (const Planned& step : plan) step.operation->run(step.arguments, t);
    fflush(stdout);
    bus.clock().advance_by(kSettle);

    FUZZ_CHECK(bus.uart().lost_on_transmit() == 0, "%llu bytes written to a full transmit FIFO",
               static_cast<unsigned long long>(bus.uart().lost_on_transmit()));
    const std::string wrong = fuzz::check_frame_stream(far_end.received());
    FUZZ_CHECK(wrong.empty(), "%s", wrong.c_str());

    fuzz::trace_run();
    fuzz::watch(nullptr);
    sim::SimBus::install(nullptr);
    return 0;
}
