// The port seam wired to the simulated bench, for the test build.
#include "../src/port_io.h"
#include "SimBus.h"

int port_grant(unsigned long from, unsigned long num, int turn_on) {
    return sim::SimBus::current().grant(from, num, turn_on);
}
unsigned char port_in(unsigned short port) { return sim::SimBus::current().in(port); }
void port_out(unsigned short port, unsigned char value) { sim::SimBus::current().out(port, value); }
uint64_t port_clock_us() { return sim::SimBus::current().clock_us(); }
// The bench grants nothing that outlives the test: nothing to give up.
int port_drop_privileges() { return 0; }
