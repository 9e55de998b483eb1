// The serial driver on the simulated 16550: register accesses, status masks,
// whole frames on the line, and the limits of every wait.
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>

#include "sim_fixture.h"
#include "port_io.h"
#include "uart_regs.h"

using Access = sim::SimBus::Access;
using Kind = Access::Kind;

// Each test calls start or start_linked itself, because some need bus options set before the
// machine comes up.
class Uart : public SimulatedMachine {};

TEST_F(Uart, InitialisationProgramsTheLineInOrder) {
    sim::SimBus::Options options;
    options.record_accesses = true;
    start(options);
    ASSERT_EQ(Initialisation(1016), 0);
    // The order matters as much as the values. While DLAB is set, 0x3F8 and 0x3F9 address the
    // divisor latch, so the two divisor bytes must lie between the LCR writes 0x80 and 0x03. Each
    // modem line is raised by a read and a write: 0x00 becomes 0x01, then 0x01 becomes 0x03.
    const std::vector<Access> expected = {
        {Kind::Grant, 0x3F8, 8},
        {Kind::Out, 0x3F9, 0x00},  // IER: no interrupts
        {Kind::Out, 0x3FB, 0x80},  // LCR: DLAB
        {Kind::Out, 0x3F8, 0x03},  // DLL: divisor 3, 38400 baud
        {Kind::Out, 0x3F9, 0x00},  // DLM
        {Kind::Out, 0x3FB, 0x03},  // LCR: 8N1, DLAB off
        {Kind::Out, 0x3FA, 0xC7},  // FCR: FIFOs on and cleared, trigger 14
        {Kind::Out, 0x3FC, 0x00},  // MCR: all off
        {Kind::In, 0x3FC, 0x00},   {Kind::Out, 0x3FC, 0x01},  // DTR
        {Kind::In, 0x3FC, 0x01},   {Kind::Out, 0x3FC, 0x03},  // then RTS
    };
    // The whole list is compared, so an extra, missing or reordered access fails the test even if
    // the registers end up the same.
    EXPECT_EQ(bus().accesses(), expected);
    EXPECT_EQ(bus().uart().divisor(), 3);
    EXPECT_EQ(bus().ungranted_accesses(), 0u);
}

// The grant request itself is recorded as an access but not counted as a port access, hence one
// entry in the list and a count of zero.
TEST_F(Uart, RefusedGrantTouchesNoRegister) {
    sim::SimBus::Options options;
    options.record_accesses = true;
    options.grant_refused = true;
    start(options);
    EXPECT_EQ(Initialisation(1016), 255);
    ASSERT_EQ(bus().accesses().size(), 1u);
    EXPECT_EQ(bus().accesses()[0].kind, Kind::Grant);
    EXPECT_EQ(bus().port_accesses(), 0u);
}

TEST_F(Uart, ConfigPortSplitsTheDivisor) {
    sim::SimBus::Options options;
    options.record_accesses = true;
    start(options);
    Open_Port(1016);
    Config_Port(1016, 256, 0, 0, 3);
    // 256 is 0x0100, so the low byte is 0x00 and the high byte 0x01. The indices hold only while
    // exactly three accesses come before the divisor bytes; another access ahead of them shifts
    // both.
    EXPECT_EQ(bus().accesses()[3], (Access{Kind::Out, 0x3F8, 0x00}));
    EXPECT_EQ(bus().accesses()[4], (Access{Kind::Out, 0x3F9, 0x01}));
    EXPECT_EQ(bus().uart().divisor(), 256);
}

struct ModemControlCase {
    const char* name;
    unsigned char before;
    void (*operation)(int);
    unsigned char after;
};
inline std::ostream& operator<<(std::ostream& os, const ModemControlCase& c) { return os << c.name; }


class ModemControl : public SimulatedMachine, public ::testing::WithParamInterface<ModemControlCase> {};

// The register is seeded directly, so each case starts from a known value whatever the link setup
// left there. In ResetRtsKeepsLoop, clearing 0x02 in 0x1A must leave 0x18, so the loop bit 0x10
// and bit 0x08 survive.
TEST_P(ModemControl, ReadModifyWriteKeepsTheOtherBits) {
    start_linked();
    port_out(1016 + UART_MCR, GetParam().before);
    GetParam().operation(1016);
    EXPECT_EQ(bus().uart().modem_control(), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Lines, ModemControl,
                         ::testing::Values(ModemControlCase{"SetRts", 0x01, Set_RTS, 0x03},
                                           ModemControlCase{"ResetRts", 0x03, Reset_RTS, 0x01},
                                           ModemControlCase{"SetDtr", 0x02, Set_DTR, 0x03},
                                           ModemControlCase{"ResetDtr", 0x03, Reset_DTR, 0x02},
                                           ModemControlCase{"ResetRtsKeepsLoop", 0x1A, Reset_RTS, 0x18}),
                         [](const auto& info) { return std::string(info.param.name); });

// The results are the register bits in place, not 0 or 1, so callers may test them for non-zero
// but not compare them with 1.
TEST_F(Uart, StatusOperationsReturnTheMaskedBits) {
    start_linked();
    EXPECT_EQ(UART_GET_CTS(1016), 0x10);  // the machine starts ready
    EXPECT_EQ(UART_GET_RTS(1016), 0x02);
    EXPECT_EQ(Is_Data_Ready(1016), 0);
    EXPECT_EQ(UART_Empty_Data_Holding_Register(1016), 0x40);
    bus().uart().set_cts(false);
    EXPECT_EQ(UART_GET_CTS(1016), 0);
}

TEST_F(Uart, TransmitterEmptyWaitsForTheShiftRegister) {
    start_linked();
    Transmit(1016, 'A');
    bus().clock().advance_by(bus().uart().character_time() / 2);
    // The FIFO has handed its byte on (THRE), but the byte is still shifting out.
    EXPECT_NE(port_in(1016 + UART_LSR) & UART_LSR_THRE, 0);
    EXPECT_EQ(UART_Empty_Data_Holding_Register(1016), 0);
    // Half a character time has already passed; one more makes one and a half, safely beyond the
    // end of the byte.
    bus().clock().advance_by(bus().uart().character_time());
    EXPECT_EQ(UART_Empty_Data_Holding_Register(1016), 0x40);
}

// A null buffer is accepted when the length is 0.
TEST_F(Uart, EmptyBufferSendsNothingAndReadsNothing) {
    start_linked();
    testing::internal::CaptureStdout();
    UART_Send_Buffer(1016, nullptr, 0);
    // Taken after the send, so the count covers the read alone. That the send put nothing on the
    // line is shown by the empty log after settling.
    const uint64_t before = bus().port_accesses();
    EXPECT_EQ(UART_Read_Buffer(1016, nullptr, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n");  // the line end is written all the same
    EXPECT_EQ(bus().port_accesses(), before);
    settle();
    EXPECT_TRUE(log().entries().empty());
}

// Transmit does not wait for room, so a caller that writes more than the 16 bytes of the FIFO in
// one go must pace itself.
TEST_F(Uart, WrittenBackToBackASeventeenthByteIsLost) {
    start_linked();
    for (int k = 0; k < 17; ++k) Transmit(1016, 'A' + k);
    settle();
    EXPECT_EQ(bus().uart().lost_on_transmit(), 1u);
    EXPECT_EQ(log().count(sim::WireLog::Kind::Lost), 1);
}

// Every frame length the command set sends, and longer, arrives whole.
class FrameLength : public SimulatedMachine, public ::testing::WithParamInterface<int> {};

TEST_P(FrameLength, ArrivesWholeAndInOrder) {
    start_linked();
    // A frame the machine cannot act on, so it is logged as one stray run of
    // bytes exactly as the line carried them.
    std::string bytes;
    // The letters repeat only after 26 bytes, so a lost or swapped neighbour changes the string. A
    // frame of 32 bytes ends in 'f', as 31 % 26 is 5.
    for (int k = 0; k < GetParam(); ++k) bytes += static_cast<char>('a' + k % 26);
    testing::internal::CaptureStdout();
    UART_Send_Buffer(1016, reinterpret_cast<const unsigned char*>(bytes.data()), GetParam());
    testing::internal::GetCapturedStdout();
    settle();
    EXPECT_EQ(bus().uart().lost_on_transmit(), 0u);
    std::string arrived;
    for (const auto& entry : log().entries())
        if (entry.kind == sim::WireLog::Kind::Stray) arrived += entry.bytes;
    EXPECT_EQ(arrived, bytes);
}

// The lengths 16 and 17 straddle one full FIFO, and 32 and 33 straddle two, where a sender that
// fails to wait for room would lose bytes.
INSTANTIATE_TEST_SUITE_P(Lengths, FrameLength, ::testing::Values(1, 5, 6, 9, 10, 11, 12, 13, 15, 16, 17, 20, 32, 33));

TEST_F(Uart, WaitForReleaseReturnsAfterOnePollWhenCtsIsLow) {
    start_linked();
    bus().uart().set_cts(false);
    const uint64_t before = bus().port_accesses();
    EXPECT_TRUE(UART_Wait_Release(1016));
    EXPECT_EQ(bus().port_accesses() - before, 1u);
}

// Each wait gives up after its limit, in virtual time, and says what it waited for.
struct LimitCase {
    const char* name;
    sim::Fault::Kind fault;
    // Returns false when it gives up.
    bool (*wait)(int);
    UART_Fault expected;
    uint64_t limit_us;
};
inline std::ostream& operator<<(std::ostream& os, const LimitCase& c) { return os << c.name; }


class WaitLimit : public SimulatedMachine, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(WaitLimit, GivesUpAndLatchesTheFault) {
    start_linked();
    machine().inject({GetParam().fault, 0});
    const uint64_t start = bus().clock_us();
    EXPECT_FALSE(GetParam().wait(1016));
    const uint64_t waited = bus().clock_us() - start;
    EXPECT_GE(waited, GetParam().limit_us);
    // The 100000 us above the limit leave room for the last polling step while still catching a
    // wait that runs on much too long.
    EXPECT_LT(waited, GetParam().limit_us + 100000);
    EXPECT_EQ(UART_Link_Fault(), GetParam().expected);
    // Nothing goes out once the link has failed.
    int x = 0, y = 0, z = 0;
    testing::internal::CaptureStdout();
    // The fault latched by the wait is still set here, and nothing clears it between the two
    // calls.
    CNC_OUTPUT_COMMANDED_POSITION(1016, &x, &y, &z);
    testing::internal::GetCapturedStdout();
    settle();
    EXPECT_TRUE(sent().empty());
}

// Each fault holds CTS at the level opposite to the one awaited: ready needs it high, release
// needs it low.
INSTANTIATE_TEST_SUITE_P(
    Waits, WaitLimit,
    ::testing::Values(
        LimitCase{"Ready", sim::Fault::Kind::CtsStuckLow, UART_Wait_Ready, UART_FAULT_READY, UART_READY_LIMIT_US},
        LimitCase{"Release", sim::Fault::Kind::CtsStuckHigh, UART_Wait_Release, UART_FAULT_RELEASE,
                  UART_RELEASE_LIMIT_US}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Uart, DrainGivesUpWhenTheTransmitterNeverEmpties) {
    start_linked();
    // Loopback with a huge divisor: a byte takes seconds to shift out.
    port_out(1016 + UART_LCR, UART_LCR_DLAB);
    // The divisor becomes 0xFFFF, or 65535. As divisor 3 gives 38400 baud, the base rate is
    // 115200, so this is about 1.76 baud and a ten-bit character takes some 5.7 seconds.
    port_out(1016 + UART_DLL, 0xFF);
    port_out(1016 + UART_DLM, 0xFF);
    // DLAB must be off again before the send, or the byte would go into the divisor latch instead
    // of the transmitter.
    port_out(1016 + UART_LCR, UART_LCR_WLEN8);
    Transmit(1016, 'A');
    EXPECT_FALSE(UART_Wait_Drain(1016));
    EXPECT_EQ(UART_Link_Fault(), UART_FAULT_DRAIN);
}

TEST_F(Uart, ReplyReadGivesUpOnASilentMachineAndFillsWithNul) {
    start_linked();
    machine().inject({sim::Fault::Kind::Silent, 0});
    unsigned char reply[8];
    // Filled with a non-zero byte first, so the zeros found at the end can only have been written
    // by the read.
    std::memset(reply, 'x', sizeof reply);
    const uint64_t start = bus().clock_us();
    EXPECT_EQ(UART_Read_Buffer(1016, reply, 8), 0);
    EXPECT_GE(bus().clock_us() - start, UART_REPLY_LIMIT_US);
    EXPECT_EQ(UART_Link_Fault(), UART_FAULT_REPLY);
    for (unsigned char byte : reply) EXPECT_EQ(byte, 0);
}
