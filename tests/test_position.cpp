// The two position queries: their exchanges, and what a reply stores before
// the first byte that does not match its layout.
#include <gtest/gtest.h>

#include <ostream>

#include "sim_fixture.h"

class Position : public SimulatedMachine {
protected:
    // Runs a query against a machine whose reply is replaced byte for byte.
    unsigned char query(bool absolute, const std::string& reply) {
        start_linked();
        UART_Set_Strict_Replies(strict);
        const std::string normal = "X: 000000;Y: 000000;Z: 000000;\r\x1A";
        for (size_t k = 0; k < reply.size() && k < normal.size(); ++k)
            if (reply[k] != normal[k])
                machine().inject({sim::Fault::Kind::CorruptReply, 0, static_cast<int>(k),
                                  static_cast<unsigned char>(reply[k])});
        testing::internal::CaptureStdout();
        const unsigned char status = absolute ? CNC_OUTPUT_ABSOLUTE_COMMANDED_POSITION(1016, &x, &y, &z)
                                              : CNC_OUTPUT_COMMANDED_POSITION(1016, &x, &y, &z);
        testing::internal::GetCapturedStdout();
        return status;
    }
    int x = -1, y = -1, z = -1;
    bool strict = false;  // as the programs run the driver
};

struct ReplyCase {
    const char* name;
    bool absolute;
    std::string reply;
    unsigned char status;
    int x, y, z;  // -1: left as it was
};
inline std::ostream& operator<<(std::ostream& os, const ReplyCase& c) { return os << c.name; }


class PositionReply : public Position, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(PositionReply, StoresUpToTheFirstMismatch) {
    const ReplyCase& c = GetParam();
    EXPECT_EQ(query(c.absolute, c.reply), c.status);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(z, c.z);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, PositionReply,
    ::testing::Values(
        // control row: a well-formed reply
        ReplyCase{"Absolute", true, "X: 001234;Y: 000567;Z: 000089;\r\x1A", 0, 1234, 567, 89},
        ReplyCase{"Commanded", false, "X: 001234;Y: 000567;Z: 000089;\r\x1A", 0, 1234, 567, 89},
        // «OC» skips the first character of each field; «@OC» reads all six
        ReplyCase{"CommandedSkipsSign", false, "X: -01234;Y: 000000;Z: 000000;\r\x1A", 0, 1234, 0, 0},
        ReplyCase{"CommandedSkipsNine", false, "X: 901234;Y: 000000;Z: 000000;\r\x1A", 0, 1234, 0, 0},
        ReplyCase{"AbsoluteReadsNine", true, "X: 901234;Y: 000000;Z: 000000;\r\x1A", 0, 901234, 0, 0},
        // no digit test: «A» in the units position adds 17
        ReplyCase{"LetterInUnits", true, "X: 00000A;Y: 000000;Z: 000000;\r\x1A", 0, 17, 0, 0},
        ReplyCase{"FirstLabel", true, "x: 001234;Y: 000567;Z: 000089;\r\x1A", 255, -1, -1, -1},
        ReplyCase{"SecondLabel", true, "X: 001234;y: 000567;Z: 000089;\r\x1A", 255, 1234, -1, -1},
        ReplyCase{"ThirdLabel", true, "X: 001234;Y: 000567;z: 000089;\r\x1A", 255, 1234, 567, -1},
        ReplyCase{"EndsInTwoCr", true, "X: 001234;Y: 000567;Z: 000089;\r\r", 255, 1234, 567, 89}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Position, CommandedQueryWaitsForDrainBeforeReading) {
    start_linked(in_mode(2, 10, 20, 30));
    testing::internal::CaptureStdout();
    EXPECT_EQ(CNC_OUTPUT_COMMANDED_POSITION(1016, &x, &y, &z), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n");
    EXPECT_EQ(wire(), (std::vector<std::string>{"> «OC;{CR}{SUB}»", "< «X:␠000010;Y:␠000020;Z:␠000030;{CR}{SUB}»"}));
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(z, 30);
}

TEST_F(Position, AbsoluteQueryPollsAtOnce) {
    sim::SimBus::Options options;
    options.record_accesses = true;
    options.machine.x = 5;
    start_linked(options);
    testing::internal::CaptureStdout();
    EXPECT_EQ(CNC_OUTPUT_ABSOLUTE_COMMANDED_POSITION(1016, &x, &y, &z), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(wire(), (std::vector<std::string>{"> «@OC;{CR}{SUB}»", "< «X:␠000005;Y:␠000000;Z:␠000000;{CR}{SUB}»"}));
    // The access right after the last byte is written is a data-ready poll,
    // not the transmitter-empty poll of a drain.
    const auto& accesses = bus().accesses();
    size_t last_write = 0;
    for (size_t k = 0; k < accesses.size(); ++k)
        if (accesses[k].kind == sim::SimBus::Access::Kind::Out) last_write = k;
    ASSERT_LT(last_write + 1, accesses.size());
    EXPECT_EQ(accesses[last_write + 1].port, 0x3FDu);
    EXPECT_EQ(accesses[last_write + 1].value & 0x40, 0u);  // still shifting out: a drain would have waited
}

TEST_F(Position, TimedOutReplyStoresNothing) {
    start_linked();
    machine().inject({sim::Fault::Kind::Silent, 0});
    testing::internal::CaptureStdout();
    EXPECT_EQ(CNC_OUTPUT_COMMANDED_POSITION(1016, &x, &y, &z), 255);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(x, -1);
    EXPECT_EQ(UART_Link_Fault(), UART_FAULT_REPLY);
}

// The programs run with strict replies: a reply that fails its layout, or
// holds anything but digits in a value field, stops the link.
struct StrictCase {
    const char* name;
    std::string reply;
    int x;  // what X holds after the query (-1: left as it was)
};
inline std::ostream& operator<<(std::ostream& os, const StrictCase& c) { return os << c.name; }

class StrictReply : public Position, public ::testing::WithParamInterface<StrictCase> {};

TEST_P(StrictReply, LatchesTheFaultAndSendsNothingMore) {
    strict = true;
    EXPECT_EQ(query(true, GetParam().reply), 255);
    EXPECT_EQ(x, GetParam().x);
    EXPECT_EQ(UART_Link_Fault(), UART_FAULT_BAD_REPLY);
    EXPECT_STREQ(UART_Fault_Text(UART_Link_Fault()), "the machine's position reply did not match its layout");
    testing::internal::CaptureStdout();
    CNC_OUTPUT_COMMANDED_POSITION(1016, &x, &y, &z);
    testing::internal::GetCapturedStdout();
    settle();
    EXPECT_EQ(sent(), (std::vector<std::string>{"«@OC;{CR}{SUB}»"}));
}

INSTANTIATE_TEST_SUITE_P(Replies, StrictReply,
                         ::testing::Values(StrictCase{"Label", "X: 001234;y: 000567;Z: 000089;\r\x1A", 1234},
                                           StrictCase{"LetterInField", "X: 00000A;Y: 000000;Z: 000000;\r\x1A", -1},
                                           StrictCase{"Ending", "X: 001234;Y: 000567;Z: 000089;\r\r", 1234}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Position, StrictRepliesAcceptAWellFormedReply) {
    strict = true;
    EXPECT_EQ(query(false, "X: -01234;Y: 000567;Z: 000089;\r\x1A"), 0);  // «OC» skips the sign position
    EXPECT_EQ(x, 1234);
    EXPECT_EQ(UART_Link_Fault(), UART_FAULT_NONE);
}
