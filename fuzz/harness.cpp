/*
 * Routes the port calls of the code under test to the current simulated bench and checks each read
 * or write before it takes effect. The registered watch supplies the bench, the far end's frame
 * count and the limits; progress is measured from the last access at which that count had changed.
 * A broken check prints a report to stderr and aborts.
 */
#include "harness.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "CNC.h"
#include "UART.h"
#include "port_io.h"
#include "uart_regs.h"

namespace fuzz {

namespace {

Watch* current = nullptr;
std::string context;
// No frame count equals -1, so the first access of a run sets both baselines below afresh.
int frames_seen = -1;
uint64_t accesses_at_frame = 0;
sim::Nanos time_at_frame = 0;

// Called before every port access of the code under test.
void check_access(unsigned short port) {
    if (!current) return;
    sim::SimBus& bus = *current->bus;
    FUZZ_CHECK(bus.granted(port), "port 0x%X touched without the grant: the real platform ends the process", port);
    const int frames = current->frames_taken(current->far_end);
    if (frames != frames_seen) {
        frames_seen = frames;
        accesses_at_frame = bus.port_accesses();
        time_at_frame = bus.clock().now();
    }
    const Limits& limits = current->limits;
    // Catches a loop that polls without the clock moving much; the time limit below catches one
    // that makes few accesses but long waits.
    FUZZ_CHECK(bus.port_accesses() - accesses_at_frame <= limits.accesses_per_frame,
               "%llu port accesses without a frame taken: a wait that does not end",
               static_cast<unsigned long long>(bus.port_accesses() - accesses_at_frame));
    FUZZ_CHECK(bus.clock().now() - time_at_frame <= limits.time_per_frame,
               "%.3f s of virtual time without a frame taken: a wait that does not end",
               static_cast<double>(bus.clock().now() - time_at_frame) / sim::kSecond);
    // Bounds a run that keeps sending frames, since each new frame resets the two limits above.
    FUZZ_CHECK(bus.port_accesses() <= limits.accesses, "more than %llu port accesses in one run",
               static_cast<unsigned long long>(limits.accesses));
}

}  // namespace

void watch(Watch* run) {
    current = run;
    frames_seen = -1;
    // Cleared only at the end of a run, because the targets set the context before they register
    // the watch.
    if (!run) context.clear();
}

void set_context(std::string text) { context = std::move(text); }

void fail(const char* format, ...) {
    std::fprintf(stderr, "\nfuzz: property broken: ");
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fprintf(stderr, "\nfuzz: run: %s\n", context.c_str());
    // Without a watch there is no bench to take a log from, so the report ends with the context.
    if (current) {
        // The end of the exchange, which is usually where the story is.
        std::istringstream lines(current->bus->log().text(true));
        std::vector<std::string> tail;
        for (std::string line; std::getline(lines, line);) tail.push_back(line);
        // With 100 lines this starts at 60 and prints the last 40; with 40 or fewer it prints them
        // all.
        const size_t from = tail.size() > 40 ? tail.size() - 40 : 0;
        std::fprintf(stderr, "fuzz: last %zu of %zu wire log lines:\n", tail.size() - from, tail.size());
        for (size_t k = from; k < tail.size(); ++k) std::fprintf(stderr, "  %s\n", tail[k].c_str());
    }
    std::fflush(stderr);
    std::abort();
}

void trace_run() {
    // Has to be called before watch(nullptr), which takes the bench away.
    if (!current || !std::getenv("FUZZ_TRACE")) return;
    std::fprintf(stderr, "fuzz: run: %s\n%sfuzz: link fault: %s; %llu port accesses, %.3f s virtual\n",
                 context.c_str(), current->bus->log().text(true).c_str(), UART_Fault_Text(UART_Link_Fault()),
                 static_cast<unsigned long long>(current->bus->port_accesses()),
                 static_cast<double>(current->bus->clock().now()) / sim::kSecond);
}

void silence_stdout() {
    // Text already buffered must reach the real stdout before descriptor 1 is redirected.
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0) return;
    dup2(null, STDOUT_FILENO);
    close(null);
}

}  // namespace fuzz

// The port seam of the fuzz targets: the simulated bench, watched.
int port_grant(unsigned long from, unsigned long num, int turn_on) {
    return sim::SimBus::current().grant(from, num, turn_on);
}

int port_drop_privileges() { return 0; }

unsigned char port_in(unsigned short port) {
    fuzz::check_access(port);
    return sim::SimBus::current().in(port);
}

void port_out(unsigned short port, unsigned char value) {
    fuzz::check_access(port);
    sim::SimBus& bus = sim::SimBus::current();
    // With DLAB set, the same port address holds the low byte of the baud rate divisor, so such a
    // write puts nothing on the line and is allowed even after a fault.
    const bool transmit = port == CNC_PORT + UART_TX && !(bus.uart().line_control() & UART_LCR_DLAB);
    FUZZ_CHECK(!transmit || UART_Link_Fault() == UART_FAULT_NONE,
               "byte 0x%02X handed to the transmitter after the link fault latched (%s)", value,
               UART_Fault_Text(UART_Link_Fault()));
    bus.out(port, value);
}

uint64_t port_clock_us() { return sim::SimBus::current().clock_us(); }
