// Port seam on a real x86 Linux PC: the only file that executes in/out.
#include "port_io.h"

#include <sys/io.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

int port_grant(unsigned long from, unsigned long num, int turn_on) { return ioperm(from, num, turn_on); }

unsigned char port_in(unsigned short port) { return inb(port); }

void port_out(unsigned short port, unsigned char value) { outb(value, port); }

uint64_t port_clock_us() {
    // A real system call rather than the vDSO: a tracer that runs the program
    // against a simulated machine answers it with the machine's virtual time.
    struct timespec ts {};
    syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}
