/*
 * Decodes one instruction by walking over its prefixes, reading the opcode and, for the immediate
 * forms, one more byte. The position reached at the end is the instruction's length. For example,
 * 66 E5 60 is a read into AX from port 0x60, with width 2 and length 3. Whatever cannot be carried
 * out comes back with ok false and a reason in error.
 */
#include "PortDecoder.h"

#include <cstdio>

namespace emu {

namespace {

constexpr uint8_t kOperandSize = 0x66;
constexpr size_t kLongestInstruction = 15;

// The operand-size prefix 0x66 is absent from this list because the decoder must remember having
// seen it.
bool is_legacy_prefix(uint8_t byte) {
    switch (byte) {
        case 0x26: case 0x2E: case 0x36: case 0x3E: case 0x64: case 0x65:  // segment overrides
        case 0x67:                                                          // address size
        case 0xF0: case 0xF2: case 0xF3:                                    // lock, repeat
            return true;
    }
    return false;
}

std::string hex_bytes(const uint8_t* code, size_t size) {
    std::string text;
    // Four bytes at most keep the error message short.
    for (size_t k = 0; k < size && k < 4; ++k) {
        char byte[8];
        std::snprintf(byte, sizeof byte, "%s%02X", k ? " " : "", code[k]);
        text += byte;
    }
    return text;
}

}  // namespace

DecodedPort decode_port_instruction(const uint8_t* code, size_t size, bool long_mode) {
    DecodedPort result;
    bool wide16 = false;
    size_t at = 0;
    // The processor accepts no instruction longer than 15 bytes, so a longer run of prefixes ends
    // as an error.
    const size_t limit = size < kLongestInstruction ? size : kLongestInstruction;
    while (at < limit && (code[at] == kOperandSize || is_legacy_prefix(code[at]))) {
        wide16 |= code[at] == kOperandSize;
        ++at;
    }
    // A REX prefix must come last; REX.W does not widen a port access past 32 bits.
    if (long_mode && at < limit && (code[at] & 0xF0) == 0x40) ++at;
    if (at >= limit) {
        result.error = "no instruction at the stopped address";
        return result;
    }
    PortInstruction& instruction = result.instruction;
    const uint8_t opcode = code[at++];
    switch (opcode) {
        case 0xE4: case 0xE5: case 0xE6: case 0xE7:  // in/out with an 8-bit port
            if (at >= limit) {
                result.error = "port instruction cut short";
                return result;
            }
            instruction.port_in_dx = false;
            instruction.immediate = code[at++];
            break;
        case 0xEC: case 0xED: case 0xEE: case 0xEF:  // in/out with the port in DX
            break;
        case 0x6C: case 0x6D: case 0x6E: case 0x6F:
            result.error = "string port instruction (INS/OUTS) at the stopped address, which the emulator does not carry out";
            return result;
        default:
            result.error = "not a port instruction (" + hex_bytes(code, limit) + ")";
            return result;
    }
    // In these eight opcodes bit 1 gives the direction and bit 0 the size. EE has bit 1 set and
    // bit 0 clear, a one-byte write; ED is the reverse, a read of 4 bytes, or 2 after a 0x66
    // prefix.
    instruction.out = (opcode & 0x02) != 0;
    instruction.width = (opcode & 0x01) == 0 ? 1 : wide16 ? 2 : 4;
    instruction.length = static_cast<int>(at);
    result.ok = true;
    return result;
}

}  // namespace emu
