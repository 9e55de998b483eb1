// Contouring parameters and the two auxiliary queries: the frames and their
// pacing, the parameter bounds, the scale factors stored up to the first
// wrong byte, and the buffer count matched byte for byte.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <vector>

#include "command_set_support.h"

namespace {
// 22 bytes: three groups of letter, colon, three digits and semicolon starting at 0, 6 and 12,
// then two spaces, CR and SUB at 18 to 21. The Byte cases of the scale replies are named after
// these offsets.
const std::string SCALES = "X:040;Y:040;Z:100;  \r\x1A";  // what the simulated machine reports
// The literal is split after \x1B because B is a hex digit: written in one piece, the escape would
// take it in as \x1BB. The 18 bytes are ESC, BT: at 1 to 3, a space, ten digits at 5 to 14, a
// space, CR and SUB.
const std::string BUFFER = "\x1B" "BT: 0000999424 \r\x1A";
const std::string OF = "OF;\r\x1A";
const std::string BT = "\x1B" "BT:\r\x1A";

// Injects the bytes in which `reply` differs from what the machine would send.
void corrupt_to(sim::Machine& machine, int index, const std::string& normal, const std::string& reply) {
    // The loop ends with the shorter string, so a reply must have the normal length: bytes beyond
    // it would be dropped without a word. For the Byte5 case the strings differ at k = 5 alone,
    // which gives one fault putting ',' in place of ';'.
    for (size_t k = 0; k < normal.size() && k < reply.size(); ++k)
        if (reply[k] != normal[k])
            machine.inject({sim::Fault::Kind::CorruptReply, index, static_cast<int>(k), static_cast<unsigned char>(reply[k])});
}
}  // namespace

// ---------------------------------------------------------------------------

class AuxiliaryExchange : public ExchangeTest {};

TEST_P(AuxiliaryExchange, PacedByTheMachine) { expect_paced_exchange(); }
TEST_P(AuxiliaryExchange, OnAMachineThatHoldsCts) { expect_held_cts(); }

// The segment frames are built with an explicit length of 13, since a string made from the bare
// literal would stop at the NUL and hold 12 bytes. Numbers are padded with zeros to a fixed width:
// 250 goes out as 00250, the angle 5 as 05.
INSTANTIATE_TEST_SUITE_P(
    Frames, AuxiliaryExchange,
    ::testing::Values(
        // the segment length's array ends in a {NUL} that goes out with it
        ExchangeCase{"Segment0", [] { return CNC_CONTOURING_SEGMENT_LENGTH(CNC_PORT, 0); },
                     std::string("@CL 00000;\r\x1A\0", 13), "", 0, Exchange::Command},
        ExchangeCase{"Segment250", [] { return CNC_CONTOURING_SEGMENT_LENGTH(CNC_PORT, 250); },
                     std::string("@CL 00250;\r\x1A\0", 13), "", 0, Exchange::Command},
        ExchangeCase{"Angle5", [] { return CNC_CONTOURING_ANGLE(CNC_PORT, 5); }, "@CA 05;\r\x1A", "", 0,
                     Exchange::Command},
        ExchangeCase{"ScaleFactors",
                     [] {
                         // The factors stored here are dropped; ScaleReply judges their values.
                         int sx = 0, sy = 0, sz = 0;
                         return CNC_OUTPUT_SCALE_FACTORS(CNC_PORT, &sx, &sy, &sz);
                     },
                     OF, SCALES, 0, Exchange::Query},
        ExchangeCase{"BufferCount", [] { return CNC_OUTPUT_BUFFER_TOTAL_BYTE_COUNT(CNC_PORT); }, BT, BUFFER, 0,
                     Exchange::Query}),
    case_name);

class AuxiliaryBound : public BoundTest {};

TEST_P(AuxiliaryBound, RefusedBeforeAnyPortAccess) { expect_bound(); }

// Each limit is tried on both sides: 32767 and 90 give 0 and a frame, 32768 and 91 give 1 and an
// empty one. A refusal is 1, which keeps it apart from the 255 that the queries give for a wrong
// reply.
INSTANTIATE_TEST_SUITE_P(
    Parameters, AuxiliaryBound,
    ::testing::Values(
        BoundCase{"Segment32767", [] { return CNC_CONTOURING_SEGMENT_LENGTH(CNC_PORT, 32767); }, 0,
                  std::string("@CL 32767;\r\x1A\0", 13)},
        BoundCase{"Segment32768", [] { return CNC_CONTOURING_SEGMENT_LENGTH(CNC_PORT, 32768); }, 1, ""},
        BoundCase{"SegmentIntMax", [] { return CNC_CONTOURING_SEGMENT_LENGTH(CNC_PORT, INT_MAX); }, 1, ""},
        // Negative values are refused too: their digits would fall below '0'.
        BoundCase{"SegmentMinus1", [] { return CNC_CONTOURING_SEGMENT_LENGTH(CNC_PORT, -1); }, 1, ""},
        BoundCase{"SegmentIntMin", [] { return CNC_CONTOURING_SEGMENT_LENGTH(CNC_PORT, INT_MIN); }, 1, ""},
        BoundCase{"Angle0", [] { return CNC_CONTOURING_ANGLE(CNC_PORT, 0); }, 0, "@CA 00;\r\x1A"},
        BoundCase{"Angle90", [] { return CNC_CONTOURING_ANGLE(CNC_PORT, 90); }, 0, "@CA 90;\r\x1A"},
        BoundCase{"Angle91", [] { return CNC_CONTOURING_ANGLE(CNC_PORT, 91); }, 1, ""},
        BoundCase{"AngleMinus1", [] { return CNC_CONTOURING_ANGLE(CNC_PORT, -1); }, 1, ""}),
    bound_name);

class Contouring : public CommandSetTest {};

TEST_F(Contouring, TheMachineTakesBothParameters) {
    start_bench(in_mode(2));
    console([] {
        CNC_CONTOURING_ANGLE(CNC_PORT, 45);
        CNC_CONTOURING_SEGMENT_LENGTH(CNC_PORT, 32767);
    });
    settle();
    // Values read back from the machine show that it understood the digits, which a comparison of
    // frames alone would not.
    EXPECT_EQ(machine().angle(), 45);
    EXPECT_EQ(machine().segment_length(), 32767);
    expect_clean_line();
}

// ---------------------------------------------------------------------------
// The scale factors: each stored once its label has passed.

struct ScaleCase {
    const char* name;
    std::string reply;  // 22 bytes as the machine sends them
    // 0 when the whole reply is accepted, 255 when a checked byte is wrong.
    unsigned char result;
    int x, y, z;        // -7: left as it was
};
// GoogleTest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& os, const ScaleCase& c) { return os << c.name; }

class ScaleReply : public CommandSetTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(ScaleReply, StoresUpToTheFirstWrongByte) {
    const ScaleCase& c = GetParam();
    start_bench(in_mode(2), true);
    // The fault has to be in place before the query, and index 0 ties it to the first reply, so
    // the second query below gets an untouched one.
    corrupt_to(machine(), 0, SCALES, c.reply);
    // 99 is neither of the two verdicts, so a result that was not assigned cannot pass for one.
    unsigned char result = 99;
    EXPECT_EQ(console([&] { result = CNC_OUTPUT_SCALE_FACTORS(CNC_PORT, &x, &y, &z); }), "\n");
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(z, c.z);
    EXPECT_EQ(wire(), (Wire{out(OF), in(c.reply)}));
    // All 22 bytes are read even when byte 0 is wrong. A reader that stopped early would leave the
    // rest for the next query to take as its own reply.
    EXPECT_EQ(pacing_of(bus().accesses()).reads, 22);
    // Read to its end whatever the verdict: the next query gets its own reply.
    int sx = 0, sy = 0, sz = 0;
    console([&] { EXPECT_EQ(CNC_OUTPUT_SCALE_FACTORS(CNC_PORT, &sx, &sy, &sz), 0); });
    // Packs the three factors into one number so that one check covers them: 40 * 1000000 + 40 *
    // 1000 + 100 = 40040100.
    EXPECT_EQ(sx * 1000000 + sy * 1000 + sz, 40040100);
}

// A factor is stored after its letter and colon have passed but before its semicolon is checked: a
// wrong byte 5 still leaves X at 40, a wrong byte 6 or 7 leaves Y at -7. LetterInUnits gives 0 *
// 100 + 4 * 10 + 17 = 57. In Byte21 the closing SUB itself is replaced, so the end of the read
// cannot depend on seeing it.
INSTANTIATE_TEST_SUITE_P(
    Replies, ScaleReply,
    ::testing::Values(ScaleCase{"Machine", SCALES, 0, 40, 40, 100},
                      ScaleCase{"OtherDigits", "X:123;Y:456;Z:789;  \r\x1A", 0, 123, 456, 789},
                      // no digit test: 'A' is 17 past '0'
                      ScaleCase{"LetterInUnits", "X:04A;Y:040;Z:100;  \r\x1A", 0, 57, 40, 100},
                      ScaleCase{"Byte0", "x:040;Y:040;Z:100;  \r\x1A", 255, -7, -7, -7},
                      ScaleCase{"Byte1", "X;040;Y:040;Z:100;  \r\x1A", 255, -7, -7, -7},
                      ScaleCase{"Byte5", "X:040,Y:040;Z:100;  \r\x1A", 255, 40, -7, -7},
                      ScaleCase{"Byte6", "X:040;y:040;Z:100;  \r\x1A", 255, 40, -7, -7},
                      ScaleCase{"Byte7", "X:040;Y;040;Z:100;  \r\x1A", 255, 40, -7, -7},
                      ScaleCase{"Byte11", "X:040;Y:040:Z:100;  \r\x1A", 255, 40, 40, -7},
                      ScaleCase{"Byte12", "X:040;Y:040;z:100;  \r\x1A", 255, 40, 40, -7},
                      ScaleCase{"Byte13", "X:040;Y:040;Z 100;  \r\x1A", 255, 40, 40, -7},
                      ScaleCase{"Byte17", "X:040;Y:040;Z:100:  \r\x1A", 255, 40, 40, 100},
                      ScaleCase{"Byte18", "X:040;Y:040;Z:100;x \r\x1A", 255, 40, 40, 100},
                      ScaleCase{"Byte19", "X:040;Y:040;Z:100; x\r\x1A", 255, 40, 40, 100},
                      ScaleCase{"Byte20", "X:040;Y:040;Z:100;  \n\x1A", 255, 40, 40, 100},
                      ScaleCase{"Byte21", "X:040;Y:040;Z:100;  \r\r", 255, 40, 40, 100}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The buffer count: all 18 bytes must match, the count and both spaces included.

struct BufferCase {
    std::string name;
    long machine_count;
    int wrong_byte;  // -1: the machine's own reply
    unsigned char result;
};
std::ostream& operator<<(std::ostream& os, const BufferCase& c) { return os << c.name; }

// 21 cases. 9994240 still fits the ten digits, as 0009994240, so the length stays 18 and the
// digits 999424 merely stand one place further left; a search for the number inside the reply
// would wrongly accept it.
std::vector<BufferCase> buffer_cases() {
    std::vector<BufferCase> cases = {{"Exact", 999424, -1, 0},
                                     {"OneLess", 999423, -1, 255},
                                     {"TenTimesMore", 9994240, -1, 255}};
    for (int k = 0; k < 18; ++k) cases.push_back({"Byte" + std::to_string(k), 999424, k, 255});
    return cases;
}

class BufferReply : public CommandSetTest, public ::testing::WithParamInterface<BufferCase> {};

TEST_P(BufferReply, MatchesEveryByte) {
    const BufferCase& c = GetParam();
    sim::MachineConfig config = in_mode(2);
    config.buffer_bytes = c.machine_count;
    start_bench(config, true);
    // Flipping the lowest bit gives a byte that is sure to differ from the right one, whatever it
    // is: '9' (0x39) becomes '8' (0x38), a space becomes '!'.
    if (c.wrong_byte >= 0)
        machine().inject({sim::Fault::Kind::CorruptReply, 0, c.wrong_byte,
                          static_cast<unsigned char>(BUFFER[c.wrong_byte] ^ 0x01)});
    unsigned char result = 99;
    EXPECT_EQ(console([&] { result = CNC_OUTPUT_BUFFER_TOTAL_BYTE_COUNT(CNC_PORT); }), "\n");
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(pacing_of(bus().accesses()).reads, 18);
    ASSERT_EQ(sent(), Wire{frame(BT)});
    // The line is still in step: a second query reads its own 18 bytes.
    console([&] { result = CNC_OUTPUT_BUFFER_TOTAL_BYTE_COUNT(CNC_PORT); });
    // The fault was tied to the first reply, so the Byte cases now succeed. OneLess and
    // TenTimesMore fail again, because their count is part of the machine's configuration.
    EXPECT_EQ(result, c.machine_count == 999424 ? 0 : 255);
    // Two replies of 18 bytes were sent and both were taken whole; a byte left here would shift
    // the next reply.
    EXPECT_EQ(bus().uart().receive_pending(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Replies, BufferReply, ::testing::ValuesIn(buffer_cases()),
                         [](const auto& info) { return info.param.name; });
