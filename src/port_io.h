// The one door between the serial driver and the hardware: the port grant,
// byte-wide port reads and writes, and the clock that bounds every wait.
// The program links the x86 implementation; the tests link a simulated one.
#pragma once
#include <cstdint>

// ioperm semantics: access to ports from .. from+num-1; 0 on success, -1 on failure.
int port_grant(unsigned long from, unsigned long num, int turn_on);
unsigned char port_in(unsigned short port);
void port_out(unsigned short port, unsigned char value);
// Gives up what the grant needed (a set-user-ID identity, CAP_SYS_RAWIO);
// the grant itself stays. 0 on success, -1 with errno set.
int port_drop_privileges();
// Monotonic microseconds. The waits read time here, so that a simulated
// machine can run them in its own virtual time.
uint64_t port_clock_us();
