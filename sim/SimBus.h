// The simulated bench behind the port seam: one 16550 at a base port wired to
// one machine, all in virtual time. Each port access costs a microsecond, as
// an ISA access roughly does; a status register polled again with nothing
// able to change it jumps the clock to the next event instead, so busy-waits
// cost little.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "Machine.h"
#include "Scheduler.h"
#include "Uart16550.h"
#include "WireLog.h"

namespace sim {

class SimBus {
public:
    struct Options {
        int base = 0x3F8;
        bool grant_refused = false;
        Nanos access_time = 1 * kMicro;
        Nanos idle_step = 10 * kMilli;  // how far a repeated poll moves time when nothing is due
        bool record_accesses = false;
        MachineConfig machine;
    };
    struct Access {
        enum class Kind { Grant, In, Out } kind;
        unsigned long port;  // for Grant: the first port
        unsigned long value; // for Grant: the count; else the byte
        bool operator==(const Access&) const = default;
    };

    SimBus();
    explicit SimBus(Options options);

    int grant(unsigned long from, unsigned long num, int turn_on);
    unsigned char in(unsigned short port);
    void out(unsigned short port, unsigned char value);
    uint64_t clock_us() const { return clock_.now() / kMicro; }

    Scheduler& clock() { return clock_; }
    WireLog& log() { return log_; }
    Uart16550& uart() { return uart_; }
    Machine& machine() { return *machine_; }
    const std::vector<Access>& accesses() const { return accesses_; }
    void clear_accesses() { accesses_.clear(); }
    bool granted(unsigned short port) const;
    uint64_t ungranted_accesses() const { return ungranted_; }
    uint64_t port_accesses() const { return port_accesses_; }

    // The bench the seam's functions talk to in a test build.
    static void install(SimBus* bus);
    static SimBus& current();

private:
    void tick();

    Options options_;
    Scheduler clock_;
    WireLog log_;
    Uart16550 uart_;
    std::unique_ptr<Machine> machine_;
    std::vector<Access> accesses_;
    std::vector<std::pair<unsigned long, unsigned long>> grants_;
    uint64_t ungranted_ = 0, port_accesses_ = 0;
    int last_read_port_ = -1;
    unsigned char last_read_value_ = 0;
};

}  // namespace sim
