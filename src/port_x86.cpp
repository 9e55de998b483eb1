// Port seam on a real x86 Linux PC: the only file that executes in/out.
#include "port_io.h"

#include <linux/capability.h>
#include <sys/io.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

int port_grant(unsigned long from, unsigned long num, int turn_on) { return ioperm(from, num, turn_on); }

unsigned char port_in(unsigned short port) { return inb(port); }

void port_out(unsigned short port, unsigned char value) { outb(value, port); }

// The port grant outlives any change of identity, so once it is held the
// program gives up what it needed to get it: a set-user-ID binary returns to
// the real user, and CAP_SYS_RAWIO leaves every capability set.
int port_drop_privileges() {
    const gid_t gid = getgid();
    const uid_t uid = getuid();
    if (getegid() != gid && setresgid(gid, gid, gid) != 0) return -1;
    if (geteuid() != uid && setresuid(uid, uid, uid) != 0) return -1;
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) return 0;  // no capabilities on this kernel: nothing to drop
    const unsigned word = CAP_TO_INDEX(CAP_SYS_RAWIO);
    const unsigned mask = CAP_TO_MASK(CAP_SYS_RAWIO);
    if (!((data[word].effective | data[word].permitted | data[word].inheritable) & mask)) return 0;
    data[word].effective &= ~mask;
    data[word].permitted &= ~mask;
    data[word].inheritable &= ~mask;
    return syscall(SYS_capset, &header, data) == 0 ? 0 : -1;
}

uint64_t port_clock_us() {
    // A real system call rather than the vDSO: a tracer that runs the program
    // against a simulated machine answers it with the machine's virtual time.
    struct timespec ts {};
    syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}
