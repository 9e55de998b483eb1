/*
 * Routes port reads and writes to the UART's registers and lets virtual time pass with each one.
 * tick() comes first in in() and out(), so events that fall due during an access have run before
 * the register is touched. Accesses without a grant are counted but still carried out.
 */
#include "SimBus.h"

#include <cstdio>
#include <cstdlib>

#include "../src/uart_regs.h"

namespace sim {

SimBus::SimBus() : SimBus(Options{}) {}

SimBus::SimBus(Options options)
    : options_(options), uart_(clock_, log_),
      machine_(std::make_unique<Machine>(clock_, log_, uart_, options.machine)) {}

int SimBus::grant(unsigned long from, unsigned long num, int turn_on) {
    if (options_.record_accesses) accesses_.push_back({Access::Kind::Grant, from, num});
    if (options_.grant_refused) return -1;
    // The range is half open: 8 ports from 0x3F8 cover 0x3F8 to 0x3FF.
    if (turn_on) grants_.emplace_back(from, from + num);
    return 0;
}

bool SimBus::granted(unsigned short port) const {
    for (const auto& [from, to] : grants_)
        if (port >= from && port < to) return true;
    return false;
}

void SimBus::tick() {
    ++port_accesses_;
    clock_.advance_by(options_.access_time);
}

unsigned char SimBus::in(unsigned short port) {
    tick();
    if (!granted(port)) ++ungranted_;
    const int offset = port - options_.base;
    const unsigned char value = (offset >= 0 && offset < UART_PORT_COUNT) ? uart_.read(offset) : 0xFF;
    if (options_.record_accesses) accesses_.push_back({Access::Kind::In, port, value});
    // The same status read twice running cannot change before the next event:
    // skip the polls in between.
    const bool status = offset == UART_LSR || offset == UART_MSR;
    // The value returned is the one read before the jump, so the caller sees the event's effect on
    // its next read. With no event due, idle_step still moves the clock, so a caller's timeout can
    // expire.
    if (status && port == last_read_port_ && value == last_read_value_)
        clock_.advance_to(clock_.pending() ? clock_.next() : clock_.now() + options_.idle_step);
    last_read_port_ = port;
    last_read_value_ = value;
    return value;
}

void SimBus::out(unsigned short port, unsigned char value) {
    tick();
    if (!granted(port)) ++ungranted_;
    // A write may change the status, so the next read must not count as a repeat; -1 matches no
    // port.
    last_read_port_ = -1;
    if (options_.record_accesses) accesses_.push_back({Access::Kind::Out, port, value});
    const int offset = port - options_.base;
    if (offset >= 0 && offset < UART_PORT_COUNT) uart_.write(offset, value);
}

static SimBus* installed = nullptr;

void SimBus::install(SimBus* bus) { installed = bus; }

SimBus& SimBus::current() {
    if (!installed) {
        std::fputs("simulated port access with no bench installed\n", stderr);
        std::abort();
    }
    return *installed;
}

}  // namespace sim
