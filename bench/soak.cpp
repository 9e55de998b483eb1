// Soak run of the jog loop: a held stick and held buttons for many loop
// passes against the simulated machine in the same process, in virtual time.
// The loop must end as it began: no heap or descriptor growth, no link fault,
// nothing lost or refused, the tool inside the working range, and the
// Position triple in step with the machine.
//
// jorvane_soak [passes]   (default 1000000)
#include <fcntl.h>
#include <linux/joystick.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <string>
#include <vector>

#include "CNC.h"
#include "SimBus.h"
#include "quiet_console.h"
#include "UART.h"
#include "main.h"

namespace {

// One control change, then that many passes with nothing new from the device.
struct Phase {
    const char* what;
    std::vector<js_event> records;
};

js_event axis(int number, int value) {
    return {0, static_cast<__s16>(value), JS_EVENT_AXIS, static_cast<__u8>(number)};
}
js_event button(int number, int value) {
    return {0, static_cast<__s16>(value), JS_EVENT_BUTTON, static_cast<__u8>(number)};
}

// Around the working range and back: the stick each way at step 100, then
// each jog button, both Z buttons and the return to X 0, Y 0, each held.
const std::vector<Phase>& phases() {
    static const std::vector<Phase> all = {
        {"stick right", {axis(2, 1000), axis(0, 30000)}},
        {"stick left", {axis(0, -30000)}},
        {"stick up", {axis(0, 0), axis(1, 30000)}},
        {"stick down", {axis(1, -30000)}},
        {"stick at rest", {axis(1, 0)}},
        {"button 5", {button(5, 1)}},
        {"button 6", {button(5, 0), button(6, 1)}},
        {"button 10", {button(6, 0), button(10, 1)}},
        {"button 9", {button(10, 0), button(9, 1)}},
        {"button 3", {button(9, 0), button(3, 1)}},
        {"button 4", {button(3, 0), button(4, 1)}},
        {"button 7", {button(4, 0), button(7, 1)}},
        {"buttons 5 and 10", {button(7, 0), button(5, 1), button(10, 1)}},
        {"nothing held", {button(5, 0), button(10, 0)}},
    };
    return all;
}
// Long phases, but at least two rounds of them in a short run.
constexpr long kLongestPhase = 2000;
// Heap use may move by a few container blocks between two moments; a leak
// of a byte a pass would show as far more over a run.
constexpr size_t kHeapSlack = 64 * 1024;

long open_descriptors() {
    long count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        closedir(dir);
    }
    return count - 1;  // the directory stream's own
}

struct Footprint {
    size_t heap_in_use;  // bytes handed out by malloc and not freed
    long resident_kib;
    long descriptors;
};

Footprint footprint() {
    const struct mallinfo2 info = mallinfo2();
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return {info.uordblks, resident * (sysconf(_SC_PAGESIZE) / 1024), open_descriptors()};
}

int failures = 0;
void check(bool held, const char* what) {
    if (held) return;
    std::fprintf(stderr, "jorvane_soak: FAILED: %s\n", what);
    ++failures;
}

}  // namespace

int main(int argc, char** argv) {
    const long passes = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000000;
    if (argc > 2 || passes < 1) {
        std::fprintf(stderr, "usage: jorvane_soak [passes]   (a positive number of loop passes; default 1000000)\n");
        return 2;
    }

    sim::SimBus::Options options;
    options.machine.mode = 2;
    options.machine.x = 6000;
    options.machine.y = 8000;
    options.machine.z = 1500;
    sim::SimBus bus(options);
    sim::SimBus::install(&bus);
    UART_Clear_Fault();
    UART_Set_Strict_Replies(true);  // as the program runs the driver

    int joystick[2];
    if (pipe2(joystick, O_NONBLOCK) != 0) {
        std::fprintf(stderr, "jorvane_soak: no pipe for the joystick: %s\n", std::strerror(errno));
        return 1;
    }
    Console c;
    c.joy_fd = joystick[0];
    c.num_of_axis = 4;
    c.num_of_buttons = 12;
    c.axis = static_cast<int*>(std::calloc(c.num_of_axis, sizeof *c.axis));
    c.button = static_cast<signed char*>(std::calloc(c.num_of_buttons, sizeof *c.button));

    const long phase_count = static_cast<long>(phases().size());
    const long phase_length = std::max<long>(1, std::min(kLongestPhase, passes / (2 * phase_count)));
    // Whatever is made once (stdio's buffer, the containers of the log and
    // the scheduler at their largest) is made in the first round of phases.
    const long warm_up = std::min(phase_length * phase_count, passes / 2);
    const long progress_every = std::max<long>(passes / 10, 1);

    Footprint before{}, after{};
    long done = 0;
    int status = -1;
    long phase_index = 0;
    const auto real_start = std::chrono::steady_clock::now();
    {
        QuietConsole quiet;
        Initialisation(CNC_PORT);
        UART_Wait_Ready(CNC_PORT);
        CNC_OUTPUT_COMMANDED_POSITION(CNC_PORT, &c.X, &c.Y, &c.Z);
        UART_Wait_Drain(CNC_PORT);
        // The last pass is a stick pass, which ends on a position query, so
        // that the triple can be compared with the machine.
        while (done < passes && status < 0) {
            std::vector<js_event> records;
            if (done == passes - 1)
                records = {axis(0, 0)};
            else if (done % phase_length == 0)
                records = phases()[phase_index++ % phases().size()].records;
            for (const js_event& record : records)
                if (write(joystick[1], &record, sizeof record) != static_cast<ssize_t>(sizeof record)) status = 1;
            if (done == warm_up) before = footprint();
            if (status < 0) status = Jog_Pass(c);
            ++done;
            bus.log().clear();
            bus.machine().forget_tool_path();
            if (done % progress_every == 0)
                std::fprintf(stderr, "jorvane_soak: %ld of %ld passes, %.0f s virtual\n", done, passes,
                             static_cast<double>(bus.clock().now()) / sim::kSecond);
        }
        after = footprint();
    }
    const double real_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - real_start).count();
    const double virtual_seconds = static_cast<double>(bus.clock().now()) / sim::kSecond;
    if (passes < 2) before = after;

    std::printf("passes            %ld (%ld phases of %ld passes: held stick, held buttons)\n", done, phase_index,
                phase_length);
    std::printf("virtual time      %.1f s (%.2f ms a pass)\n", virtual_seconds, virtual_seconds * 1000 / done);
    std::printf("real time         %.2f s (%.2f us a pass)\n", real_seconds, real_seconds * 1e6 / done);
    std::printf("frames taken      %d\n", bus.machine().frames_taken());
    std::printf("heap in use       %zu bytes after the warm-up, %zu at the end\n", before.heap_in_use,
                after.heap_in_use);
    std::printf("resident memory   %ld KiB after the warm-up, %ld KiB at the end\n", before.resident_kib,
                after.resident_kib);
    std::printf("open descriptors  %ld after the warm-up, %ld at the end\n", before.descriptors, after.descriptors);
    std::printf("position          X %d Y %d Z %d in the triple; X %d Y %d Z %d on the machine\n", c.X, c.Y, c.Z,
                bus.machine().x(), bus.machine().y(), bus.machine().z());

    check(status < 0, "the loop stopped before the last pass");
    check(UART_Link_Fault() == UART_FAULT_NONE, UART_Fault_Text(UART_Link_Fault()));
    check(after.heap_in_use <= before.heap_in_use + kHeapSlack, "the heap grew during the run");
    check(after.descriptors == before.descriptors, "descriptors were opened and not closed");
    check(c.X == bus.machine().x() && c.Y == bus.machine().y() && c.Z == bus.machine().z(),
          "the Position triple is out of step with the machine");
    check(bus.machine().out_of_range_moves() == 0, "a move left the working range");
    check(bus.machine().refused_frames() == 0 && bus.machine().ignored_plots() == 0,
          "the machine refused or ignored frames");
    check(bus.uart().lost_on_transmit() == 0 && bus.uart().lost_on_receive() == 0, "bytes were lost in the UART");

    close(joystick[0]);
    close(joystick[1]);
    sim::SimBus::install(nullptr);
    if (failures) return 1;
    std::printf("soak              passed\n");
    return 0;
}
