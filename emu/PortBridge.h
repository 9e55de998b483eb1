// Carries out, on the simulated bench, the port instruction at which the
// child stopped: the port and value come from its registers, a read's result
// goes back into them, and the child steps past the instruction.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>

#include "PortDecoder.h"
#include "SimBus.h"
#include "Tracee.h"

namespace emu {

class PortBridge {
public:
    explicit PortBridge(sim::SimBus& bus) : bus_(bus) {}

    enum class Result {
        Done,
        NotPortFault,  // a SIGSEGV of another kind: it goes to the program
        NoGrant,       // a port the program was not granted: the kernel would end it
        Unsupported,   // see error()
    };
    Result carry_out(Tracee& child);
    const std::string& error() const { return error_; }
    unsigned last_port() const { return last_port_; }

private:
    const PortInstruction* decode(Tracee& child, uint64_t address);

    sim::SimBus& bus_;
    // Code does not change under the program: each address is decoded once.
    std::unordered_map<uint64_t, PortInstruction> decoded_;
    std::string error_;
    unsigned last_port_ = 0;
};

}  // namespace emu
