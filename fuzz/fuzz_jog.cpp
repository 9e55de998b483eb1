// Fuzz target: arbitrary joystick records and device counts fed to the jog
// loop, one pass at a time, with a pipe standing in for the joystick and a
// normally behaving simulated machine on the line. Whatever the joystick
// reports, the loop must not read or write outside its arrays, must keep the
// tool inside the working range, must not lose or garble a frame, and must
// hold the machine's position in its triple after every pass that ends on a
// position query.
//
// Input: num_of_axis and num_of_buttons (one byte each, 0..255); the
// machine's mode (byte % 4) and position (three 16-bit values, each taken
// modulo its axis's range); then steps to the end of the input, each a
// control byte and its records:
//   control 0x03   records queued before the step's passes, each 4 bytes:
//                  type, number, value (16 bits little-endian)
//   control 0x04   then a torn record of 1 + byte % 7 bytes: the device fails
//   control 0x08   then the device's end (the pipe's write end closed)
//   control 0xF0   the step runs 1 + control / 16 passes
#include <fcntl.h>
#include <linux/joystick.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "CNC.h"
#include "CNC_MOVE.h"
#include "SimBus.h"
#include "UART.h"
#include "harness.h"
#include "main.h"

namespace {

constexpr int kRecordsMask = 0x03;
constexpr int kTornRecord = 0x04;
constexpr int kDeviceEnd = 0x08;
constexpr int kPassShift = 4;
// Keeps one input quick; a held control repeats its action in every pass anyway.
constexpr int kMostPasses = 256;

// A pass sends at most some sixty frames (every action button held); each
// frame's exchange, with its waits jumping from event to event, takes far
// fewer port accesses and far less virtual time than these.
constexpr uint64_t kAccessesPerFrame = 20000;
constexpr sim::Nanos kTimePerFrame = 40 * sim::kSecond;
constexpr uint64_t kAccessesPerPass = 200 * kAccessesPerFrame;

int frames_taken(const void* machine) { return static_cast<const sim::Machine*>(machine)->frames_taken(); }

std::string last_frame(const sim::WireLog& log) {
    for (auto entry = log.entries().rbegin(); entry != log.entries().rend(); ++entry)
        if (entry->kind == sim::WireLog::Kind::Out) return entry->bytes;
    return "";
}

void write_all(int fd, const void* bytes, size_t count) {
    FUZZ_CHECK(write(fd, bytes, count) == static_cast<ssize_t>(count), "the joystick pipe took only part of a write");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const int num_of_axis = in.byte();
    const int num_of_buttons = in.byte();
    sim::SimBus::Options options;
    options.machine.mode = in.byte() % 4;
    options.machine.x = in.u16() % (CNC_X_MAX + 1);
    options.machine.y = in.u16() % (CNC_Y_MAX + 1);
    options.machine.z = in.u16() % (CNC_Z_MAX + 1);
    fuzz::set_context(std::to_string(num_of_axis) + " axes, " + std::to_string(num_of_buttons) + " buttons; machine in mode " +
                      std::to_string(options.machine.mode) + " at " + std::to_string(options.machine.x) + ", " +
                      std::to_string(options.machine.y) + ", " + std::to_string(options.machine.z));

    sim::SimBus bus(options);
    sim::SimBus::install(&bus);
    UART_Clear_Fault();
    UART_Set_Strict_Replies(true);  // as the program runs the driver
    fuzz::Watch run;
    run.bus = &bus;
    run.frames_taken = frames_taken;
    run.far_end = &bus.machine();
    run.limits = {kAccessesPerFrame, kTimePerFrame, kAccessesPerPass * (kMostPasses + 1)};
    fuzz::watch(&run);

    int pipe_ends[2];
    FUZZ_CHECK(pipe2(pipe_ends, O_NONBLOCK) == 0, "no pipe for the joystick (%s)", std::strerror(errno));
    int device = pipe_ends[1];
    // Exactly as many entries as the device reports, so that any access past
    // them is caught.
    std::unique_ptr<int[]> axis(new int[num_of_axis]());
    std::unique_ptr<signed char[]> button(new signed char[num_of_buttons]());
    Console c;
    c.joy_fd = pipe_ends[0];
    c.num_of_axis = num_of_axis;
    c.num_of_buttons = num_of_buttons;
    c.axis = axis.get();
    c.button = button.get();

    FUZZ_CHECK(Initialisation(CNC_PORT) == 0, "Initialisation refused a granted port");
    UART_Wait_Ready(CNC_PORT);
    CNC_OUTPUT_COMMANDED_POSITION(CNC_PORT, &c.X, &c.Y, &c.Z);
    UART_Wait_Drain(CNC_PORT);

    bool device_failed = false;
    int passes = 0;
    int status = -1;
    while (!in.empty() && passes < kMostPasses && status < 0) {
        const int control = in.byte();
        for (int k = 0; k < (control & kRecordsMask); ++k) {
            js_event record = {};
            record.type = in.byte();
            record.number = in.byte();
            record.value = in.i16();
            if (device >= 0) write_all(device, &record, sizeof record);
        }
        if ((control & kTornRecord) && device >= 0) {
            const unsigned char part[sizeof(js_event)] = {};
            write_all(device, part, 1 + in.byte() % (sizeof part - 1));
            device_failed = true;
        }
        if ((control & kDeviceEnd) && device >= 0) {
            close(device);
            device = -1;
            device_failed = true;
        }
        for (int k = 0; k <= control >> kPassShift && passes < kMostPasses && status < 0; ++k, ++passes) {
            const uint64_t before = bus.port_accesses();
            status = Jog_Pass(c);
            FUZZ_CHECK(bus.port_accesses() - before <= kAccessesPerPass, "one pass took %llu port accesses",
                       static_cast<unsigned long long>(bus.port_accesses() - before));
            // A pass that ended on a position query leaves the machine's position in the triple.
            if (status < 0 && last_frame(bus.log()) == "OC;\r\x1A")
                FUZZ_CHECK(c.X == bus.machine().x() && c.Y == bus.machine().y() && c.Z == bus.machine().z(),
                           "after pass %d the triple holds X %d Y %d Z %d, the machine is at X %d Y %d Z %d", passes,
                           c.X, c.Y, c.Z, bus.machine().x(), bus.machine().y(), bus.machine().z());
        }
    }
    fflush(stdout);
    bus.clock().advance_by(5 * sim::kSecond);

    FUZZ_CHECK(status != EXIT_MACHINE_FAULT, "the loop stopped for a machine that never failed: %s",
               UART_Fault_Text(UART_Link_Fault()));
    FUZZ_CHECK(status != EXIT_JOYSTICK_LOST || device_failed, "the loop gave up on a joystick that never failed");
    FUZZ_CHECK(status < 0 || status == EXIT_MACHINE_FAULT || status == EXIT_JOYSTICK_LOST, "Jog_Pass returned %d",
               status);
    FUZZ_CHECK(bus.machine().out_of_range_moves() == 0, "%d moves left the working range",
               bus.machine().out_of_range_moves());
    FUZZ_CHECK(bus.machine().refused_frames() == 0, "the machine refused %d frames", bus.machine().refused_frames());
    FUZZ_CHECK(bus.machine().ignored_plots() == 0, "%d plots sent outside HPGL mode", bus.machine().ignored_plots());
    FUZZ_CHECK(bus.uart().lost_on_transmit() == 0 && bus.uart().lost_on_receive() == 0,
               "bytes lost in the UART: %llu sent, %llu received",
               static_cast<unsigned long long>(bus.uart().lost_on_transmit()),
               static_cast<unsigned long long>(bus.uart().lost_on_receive()));
    FUZZ_CHECK(bus.log().count(sim::WireLog::Kind::Stray) == 0, "bytes on the line that were not a frame");
    fuzz::trace_run();

    if (device >= 0) close(device);
    close(c.joy_fd);
    fuzz::watch(nullptr);
    sim::SimBus::install(nullptr);
    return 0;
}
