// Decodes the x86 port instruction at which a child without a port grant
// stopped: direction, width, and where the port number comes from.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace emu {

struct PortInstruction {
    bool out = false;        // out: register to port; in: port to register
    int width = 1;           // bytes: 1 (AL), 2 (AX) or 4 (EAX)
    bool port_in_dx = true;  // else the port is the immediate byte
    uint8_t immediate = 0;
    int length = 0;          // bytes to step past, prefixes included
};

struct DecodedPort {
    bool ok = false;
    PortInstruction instruction;
    std::string error;  // why it is not an instruction the emulator carries out
};

// `code` holds up to `size` bytes from the stopped instruction pointer;
// `long_mode` allows the REX prefixes of 64-bit code.
DecodedPort decode_port_instruction(const uint8_t* code, size_t size, bool long_mode);

}  // namespace emu
