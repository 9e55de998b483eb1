// The port instructions the emulator carries out, and the ones it must not
// mistake for them.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "PortDecoder.h"

namespace {

// Machine code and what must be read from it. In a row with ok false the columns after it are not
// compared, and immediate counts only where port_in_dx is false.
struct DecodeCase {
    const char* name;
    std::vector<uint8_t> code;
    bool long_mode;
    bool ok;
    bool out;
    int width;
    bool port_in_dx;
    int immediate;
    int length;
};
// gtest prints a failing parameter through this; without it the report would show the raw bytes of
// the struct.
std::ostream& operator<<(std::ostream& os, const DecodeCase& c) { return os << c.name; }

class PortDecode : public ::testing::TestWithParam<DecodeCase> {};

// The rows follow the x86 encoding: an even port opcode moves one byte, an odd one four, or two
// after the prefix 0x66. 0x48 is a prefix in 64-bit code but an instruction of its own in 32-bit
// code, so 48 EC decodes in the first and is refused in the second.
TEST_P(PortDecode, Decodes) {
    const DecodeCase& c = GetParam();
    const emu::DecodedPort d = emu::decode_port_instruction(c.code.data(), c.code.size(), c.long_mode);
    // ASSERT stops the test on a wrong verdict, as the comparisons below depend on it.
    ASSERT_EQ(d.ok, c.ok) << d.error;
    if (!c.ok) {
        EXPECT_FALSE(d.error.empty());
        return;
    }
    EXPECT_EQ(d.instruction.out, c.out);
    EXPECT_EQ(d.instruction.width, c.width);
    EXPECT_EQ(d.instruction.port_in_dx, c.port_in_dx);
    if (!c.port_in_dx) {
        EXPECT_EQ(d.instruction.immediate, c.immediate);
    }
    // The length counts prefixes and the immediate byte but not what follows: 66 ED gives 2, and
    // E4 61 C3 also gives 2, with C3 left for the next instruction.
    EXPECT_EQ(d.instruction.length, c.length);
}

// The bytes after each instruction are the next instruction's, which must not be taken in.
INSTANTIATE_TEST_SUITE_P(
    Forms, PortDecode,
    ::testing::Values(DecodeCase{"InAlDx", {0xEC, 0xC3}, false, true, false, 1, true, 0, 1},
                      DecodeCase{"OutDxAl", {0xEE, 0x90}, false, true, true, 1, true, 0, 1},
                      DecodeCase{"InAlImmediate", {0xE4, 0x61, 0xC3}, false, true, false, 1, false, 0x61, 2},
                      DecodeCase{"OutImmediateAl", {0xE6, 0x80}, true, true, true, 1, false, 0x80, 2},
                      DecodeCase{"InEaxDx", {0xED}, false, true, false, 4, true, 0, 1},
                      DecodeCase{"InAxDxWithOperandSize", {0x66, 0xED}, false, true, false, 2, true, 0, 2},
                      DecodeCase{"OutDxAxWithOperandSize", {0x66, 0xEF}, true, true, true, 2, true, 0, 2},
                      DecodeCase{"OutImmediateEax", {0xE7, 0x3F}, false, true, true, 4, false, 0x3F, 2},
                      DecodeCase{"RexPrefixIn64BitCode", {0x48, 0xEC}, true, true, false, 1, true, 0, 2},
                      DecodeCase{"RexByteIn32BitCodeIsNotAPrefix", {0x48, 0xEC}, false, false, false, 0, true, 0, 0},
                      DecodeCase{"SegmentPrefixIsStepped", {0x3E, 0xEE}, false, true, true, 1, true, 0, 2},
                      DecodeCase{"StringInputIsRefused", {0xF3, 0x6C}, false, false, false, 0, true, 0, 0},
                      DecodeCase{"StringOutputIsRefused", {0x6E}, false, false, false, 0, true, 0, 0},
                      DecodeCase{"ImmediateCutShort", {0xE4}, false, false, false, 0, true, 0, 0},
                      DecodeCase{"OtherInstruction", {0x8B, 0x45, 0xF8}, true, false, false, 0, true, 0, 0},
                      DecodeCase{"OnlyPrefixes", {0x66, 0x66}, false, false, false, 0, true, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
