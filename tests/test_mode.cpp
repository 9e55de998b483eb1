// Operating modes: every cell of the mode change, the mode query's reply
// checks, the four mode commands and plotter off, and what a wrong reply
// leaves on the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "command_set_support.h"

using namespace bytes;

// ---------------------------------------------------------------------------
// The whole transition table of CNC_CHANGE_MODE.

struct TransitionCase {
    // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits
    // and underscores; hence Minus1 for -1.
    const char* name;
    int machine_mode;
    int corrupt_byte;    // of the mode query's reply; -1: none
    char corrupt_value;
    int request;
    Wire expected;       // the line, CTS edges included
    // Where the machine really is, which can differ from what a corrupted reply claimed.
    int mode_after;
};
std::ostream& operator<<(std::ostream& os, const TransitionCase& c) { return os << c.name; }

class ModeTransition : public CommandSetTest, public ::testing::WithParamInterface<TransitionCase> {};

TEST_P(ModeTransition, SendsWhatLeadsFromTheReportedModeToTheRequestedOne) {
    const TransitionCase& c = GetParam();
    sim::MachineConfig config = in_mode(c.machine_mode);
    // A slow plotter off: a start command sent behind it without the wait
    // for release would reach the machine before CTS came back up.
    config.command_time = 20 * sim::kMilli;
    start_bench(config);
    // The 0 selects the first reply, which is the mode query's, and the next value is the byte
    // within it. In the Seven rows byte 4 becomes '7' while the machine itself stays in mode 0.
    if (c.corrupt_byte >= 0)
        machine().inject({sim::Fault::Kind::CorruptReply, 0, c.corrupt_byte, static_cast<unsigned char>(c.corrupt_value)});
    // No row expects 99, so a result that was never assigned shows up as a failure.
    unsigned char result = 99;
    const std::string text = console([&] { result = CNC_CHANGE_MODE(CNC_PORT, c.request); });
    // Zero comes back for refused requests and malformed replies as well, so the return value does
    // not tell a caller whether the mode changed. The line and the machine's mode are checked for
    // that.
    EXPECT_EQ(result, 0);
    settle();
    // Uses paced() rather than wire() because the CTS edges are part of the expectation: they show
    // that a start command waited for the machine to finish with plotter off.
    EXPECT_EQ(paced(), c.expected);
    EXPECT_EQ(machine().mode(), c.mode_after);
    // One line end per frame sent: a mode change writes one to three.
    EXPECT_EQ(text, std::string(sent().size(), '\n'));
    // A malformed reply is not a link fault; the wait for bytes ended normally and only their
    // content was wrong.
    EXPECT_EQ(UART_Link_Fault(), UART_FAULT_NONE);
    expect_clean_line();
}

namespace {
// One complete mode query exchange for each reported digit. The rows below begin with one of these
// and append the commands that must follow, so an expectation that is a query alone means nothing
// more was sent.
const Wire Q0 = answered(MD, md_reply('0'));
const Wire Q1 = answered(MD, md_reply('1'));
const Wire Q2 = answered(MD, md_reply('2'));
const Wire Q3 = answered(MD, md_reply('3'));
// Byte 5 not {CR}: malformed whatever byte 4 says.
const Wire QBad = answered(MD, "\x1BMD:1x\x1A");
// A digit no mode has: taken as mode 7, which leads nowhere.
const Wire Q7 = answered(MD, md_reply('7'));
const Wire ToLocal = answered(LO, LO);
const Wire ToDcc = answered(LI, LI);
const Wire ToLine = answered(LM, LM);
// File mode is the one command here whose good reply is not an echo of its frame: FM goes out and
// FL comes back.
const Wire ToFile = answered(FM, FL);
// Plotter off has no reply, so its entry is built with taken and not with answered.
const Wire Off = taken(OFF);
}  // namespace

// Six starting conditions by six requests. A request for the current mode, or for 4 or -1, sends
// the query alone, as does a malformed or unknown report. From local or DCC the one command for
// the target follows. From line or file mode plotter off goes first and leaves the machine in
// local, so a request for 0 ends there, while File_to_Line needs three frames: query, plotter off,
// line start.
INSTANTIATE_TEST_SUITE_P(
    EveryCell, ModeTransition,
    ::testing::Values(
        TransitionCase{"Local_to_Local", 0, -1, 0, 0, Q0, 0},
        TransitionCase{"Local_to_Dcc", 0, -1, 0, 1, seq({Q0, ToDcc}), 1},
        TransitionCase{"Local_to_Line", 0, -1, 0, 2, seq({Q0, ToLine}), 2},
        TransitionCase{"Local_to_File", 0, -1, 0, 3, seq({Q0, ToFile}), 3},
        TransitionCase{"Local_to_4", 0, -1, 0, 4, Q0, 0},
        TransitionCase{"Local_to_Minus1", 0, -1, 0, -1, Q0, 0},

        TransitionCase{"Dcc_to_Local", 1, -1, 0, 0, seq({Q1, ToLocal}), 0},
        TransitionCase{"Dcc_to_Dcc", 1, -1, 0, 1, Q1, 1},
        TransitionCase{"Dcc_to_Line", 1, -1, 0, 2, seq({Q1, ToLine}), 2},
        TransitionCase{"Dcc_to_File", 1, -1, 0, 3, seq({Q1, ToFile}), 3},
        TransitionCase{"Dcc_to_4", 1, -1, 0, 4, Q1, 1},
        TransitionCase{"Dcc_to_Minus1", 1, -1, 0, -1, Q1, 1},

        // An HPGL mode is left with plotter off alone; «{ESC}LO:» never follows it.
        TransitionCase{"Line_to_Local", 2, -1, 0, 0, seq({Q2, Off}), 0},
        TransitionCase{"Line_to_Dcc", 2, -1, 0, 1, seq({Q2, Off, ToDcc}), 1},
        TransitionCase{"Line_to_Line", 2, -1, 0, 2, Q2, 2},
        TransitionCase{"Line_to_File", 2, -1, 0, 3, seq({Q2, Off, ToFile}), 3},
        TransitionCase{"Line_to_4", 2, -1, 0, 4, Q2, 2},
        TransitionCase{"Line_to_Minus1", 2, -1, 0, -1, Q2, 2},

        TransitionCase{"File_to_Local", 3, -1, 0, 0, seq({Q3, Off}), 0},
        TransitionCase{"File_to_Dcc", 3, -1, 0, 1, seq({Q3, Off, ToDcc}), 1},
        TransitionCase{"File_to_Line", 3, -1, 0, 2, seq({Q3, Off, ToLine}), 2},
        TransitionCase{"File_to_File", 3, -1, 0, 3, Q3, 3},
        TransitionCase{"File_to_4", 3, -1, 0, 4, Q3, 3},
        TransitionCase{"File_to_Minus1", 3, -1, 0, -1, Q3, 3},

        TransitionCase{"Malformed_to_Local", 1, 5, 'x', 0, QBad, 1},
        TransitionCase{"Malformed_to_Dcc", 1, 5, 'x', 1, QBad, 1},
        TransitionCase{"Malformed_to_Line", 1, 5, 'x', 2, QBad, 1},
        TransitionCase{"Malformed_to_File", 1, 5, 'x', 3, QBad, 1},
        TransitionCase{"Malformed_to_4", 1, 5, 'x', 4, QBad, 1},
        TransitionCase{"Malformed_to_Minus1", 1, 5, 'x', -1, QBad, 1},

        TransitionCase{"Seven_to_Local", 0, 4, '7', 0, Q7, 0},
        TransitionCase{"Seven_to_Dcc", 0, 4, '7', 1, Q7, 0},
        TransitionCase{"Seven_to_Line", 0, 4, '7', 2, Q7, 0},
        TransitionCase{"Seven_to_File", 0, 4, '7', 3, Q7, 0},
        TransitionCase{"Seven_to_4", 0, 4, '7', 4, Q7, 0},
        TransitionCase{"Seven_to_Minus1", 0, 4, '7', -1, Q7, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The mode query's reply: bytes 0-3, 5 and 6 are checked, byte 4 is not.

struct QueryReplyCase {
    const char* name;
    // Must have seven characters, as the test indexes it by the positions of the normal reply.
    std::string reply;  // the 7 bytes the machine sends
    // 255 stands for malformed; otherwise it is byte 4 less 48.
    unsigned char result;
};
std::ostream& operator<<(std::ostream& os, const QueryReplyCase& c) { return os << c.name; }

class ModeQueryReply : public CommandSetTest, public ::testing::WithParamInterface<QueryReplyCase> {};

TEST_P(ModeQueryReply, ReturnsTheDigitLess48OrMalformed) {
    const QueryReplyCase& c = GetParam();
    // The machine really is in mode 2, so its natural reply is the '2' frame, and each row is
    // produced by corrupting the bytes that differ from it. Byte5WithSeven needs two faults, at
    // bytes 4 and 5; Line needs none.
    start_bench(in_mode(2));
    const std::string normal = md_reply('2');
    for (size_t k = 0; k < normal.size(); ++k)
        if (c.reply[k] != normal[k])
            machine().inject({sim::Fault::Kind::CorruptReply, 0, static_cast<int>(k), static_cast<unsigned char>(c.reply[k])});
    unsigned char result = 0;
    EXPECT_EQ(console([&] { result = CNC_OUTPUT_CURRENT_MODE(CNC_PORT); }), "\n");
    EXPECT_EQ(result, c.result);
    // The line must carry the row's reply exactly, which also proves that the injected faults
    // produced the bytes intended.
    EXPECT_EQ(wire(), (Wire{out(MD), in(c.reply)}));
    // All seven bytes were read, whatever the verdict: the next query works.
    EXPECT_EQ(bus().uart().receive_pending(), 0u);
    // The faults were set for reply 0, so this second query gets the machine's true answer. A byte
    // left over from the first reply would shift it and make it malformed.
    EXPECT_EQ(console([] { EXPECT_EQ(CNC_OUTPUT_CURRENT_MODE(CNC_PORT), 2); }), "\n");
}

// The digit is not limited to real modes: '9' gives 9 and 'A', which is 65, gives 17. The frame
// check comes before the digit's value, so a '7' with a bad byte 5 gives 255 and not 7.
INSTANTIATE_TEST_SUITE_P(
    Replies, ModeQueryReply,
    ::testing::Values(QueryReplyCase{"Local", md_reply('0'), 0}, QueryReplyCase{"Dcc", md_reply('1'), 1},
                      QueryReplyCase{"Line", md_reply('2'), 2}, QueryReplyCase{"File", md_reply('3'), 3},
                      QueryReplyCase{"Seven", md_reply('7'), 7}, QueryReplyCase{"Nine", md_reply('9'), 9},
                      QueryReplyCase{"LetterA", md_reply('A'), 17},
                      // '/' is 47: 47 - 48 wraps to 255, the malformed value
                      QueryReplyCase{"Slash", md_reply('/'), 255},
                      QueryReplyCase{"Byte0", "xMD:2\r\x1A", 255}, QueryReplyCase{"Byte1", "\x1BmD:2\r\x1A", 255},
                      QueryReplyCase{"Byte2", "\x1BMd:2\r\x1A", 255}, QueryReplyCase{"Byte3", "\x1BMD;2\r\x1A", 255},
                      QueryReplyCase{"Byte5", "\x1BMD:2\x1A\x1A", 255},
                      QueryReplyCase{"Byte5WithSeven", "\x1BMD:7x\x1A", 255},
                      QueryReplyCase{"Byte6", "\x1BMD:2\r\r", 255}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The four mode commands: all six reply bytes compared, all six read.

struct ModeCommandCase {
    const char* name;
    // A plain function pointer, so that one test body serves the four commands, which share this
    // signature.
    unsigned char (*command)(int);
    std::string frame;
    int corrupt_byte;  // -1: the machine's own reply
    char corrupt_value;
    // 0 when the six bytes match, 255 when one of them differs.
    unsigned char result;
    int mode_after;    // what the next mode query must report
};
std::ostream& operator<<(std::ostream& os, const ModeCommandCase& c) { return os << c.name; }

class ModeCommandReply : public CommandSetTest, public ::testing::WithParamInterface<ModeCommandCase> {};

TEST_P(ModeCommandReply, ReadsAllSixBytesBeforeJudging) {
    const ModeCommandCase& c = GetParam();
    // The tests in this file that examine bus().accesses() pass true here.
    start_bench(in_mode(0), true);
    if (c.corrupt_byte >= 0)
        machine().inject({sim::Fault::Kind::CorruptReply, 0, c.corrupt_byte, static_cast<unsigned char>(c.corrupt_value)});
    unsigned char result = 99;
    console([&] { result = c.command(CNC_PORT); });
    EXPECT_EQ(result, c.result);
    // Counted before the mode query below, which would add its own reads. In LineWrongByte0 the
    // first byte is already wrong, yet the other five must still be read, or the next exchange
    // would take them for its own reply.
    EXPECT_EQ(pacing_of(bus().accesses()).reads, 6);
    // Also taken before the query, so that exactly one frame is expected: a wrong answer does not
    // cause the command to be sent again.
    EXPECT_EQ(sent(), Wire{frame(c.frame)});
    // The line is still in step: the next exchange reads its own reply.
    unsigned char mode = 99;
    console([&] { mode = CNC_OUTPUT_CURRENT_MODE(CNC_PORT); });
    // The machine switches even when its answer was corrupted. DccWrongByte1 returns 255, and yet
    // the query then reports mode 1.
    EXPECT_EQ(mode, c.mode_after);
    EXPECT_EQ(bus().uart().receive_pending(), 0u);
}

// Each of the six reply positions is corrupted in at least one row. FileAnsweredFM turns the
// expected FL into an echo of the command, which must be rejected even though the other commands
// are answered by just such an echo.
INSTANTIATE_TEST_SUITE_P(
    Replies, ModeCommandReply,
    ::testing::Values(ModeCommandCase{"Local", CNC_RETURN_LOCAL_MODE, LO, -1, 0, 0, 0},
                      ModeCommandCase{"Dcc", CNC_START_DCC_MODE, LI, -1, 0, 0, 1},
                      ModeCommandCase{"Line", CNC_START_HPGL_LINE_MODE, LM, -1, 0, 0, 2},
                      // file mode is answered with F then L
                      ModeCommandCase{"FileAnsweredFL", CNC_START_HPGL_FILE_MODE, FM, -1, 0, 0, 3},
                      ModeCommandCase{"FileAnsweredFM", CNC_START_HPGL_FILE_MODE, FM, 2, 'M', 255, 3},
                      ModeCommandCase{"LineWrongByte0", CNC_START_HPGL_LINE_MODE, LM, 0, 'x', 255, 2},
                      ModeCommandCase{"DccWrongByte1", CNC_START_DCC_MODE, LI, 1, 'l', 255, 1},
                      ModeCommandCase{"LocalWrongByte2", CNC_RETURN_LOCAL_MODE, LO, 2, 'I', 255, 0},
                      ModeCommandCase{"FileWrongByte3", CNC_START_HPGL_FILE_MODE, FM, 3, ';', 255, 3},
                      ModeCommandCase{"LineWrongByte4", CNC_START_HPGL_LINE_MODE, LM, 4, '\n', 255, 2},
                      ModeCommandCase{"DccWrongByte5", CNC_START_DCC_MODE, LI, 5, '\r', 255, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The exchange around each frame of the module.

class ModeExchange : public ExchangeTest {};

// The checks are inherited from ExchangeTest; a row supplies the call, its frame, the reply, the
// result and the kind of exchange.
TEST_P(ModeExchange, PacedByTheMachine) { expect_paced_exchange(); }
TEST_P(ModeExchange, OnAMachineThatHoldsCts) { expect_held_cts(); }

// The query's result is 2 because its scripted reply carries '2'; the others return 0 for success.
// Plotter off is listed as a Command with an empty reply, since nothing may be waited for or read
// after it.
INSTANTIATE_TEST_SUITE_P(
    Frames, ModeExchange,
    ::testing::Values(
        ExchangeCase{"Query", [] { return CNC_OUTPUT_CURRENT_MODE(CNC_PORT); }, MD, md_reply('2'), 2, Exchange::Query},
        ExchangeCase{"Local", [] { return CNC_RETURN_LOCAL_MODE(CNC_PORT); }, LO, LO, 0, Exchange::Query},
        ExchangeCase{"Dcc", [] { return CNC_START_DCC_MODE(CNC_PORT); }, LI, LI, 0, Exchange::Query},
        ExchangeCase{"Line", [] { return CNC_START_HPGL_LINE_MODE(CNC_PORT); }, LM, LM, 0, Exchange::Query},
        ExchangeCase{"File", [] { return CNC_START_HPGL_FILE_MODE(CNC_PORT); }, FM, FL, 0, Exchange::Query},
        ExchangeCase{"PlotterOff", [] { return CNC_HPGL_PLOTTER_OFF(CNC_PORT); }, OFF, "", 0, Exchange::Command}),
    case_name);

// ---------------------------------------------------------------------------
// Around the table.

class ModeChange : public CommandSetTest {};

TEST_F(ModeChange, WaitsForTheTransmitterToDrainBeforeAsking) {
    start_bench(in_mode(2), true);
    // The home frame is sent without waiting for it to leave, which gives the following mode
    // change something to drain.
    console([] { CNC_Init_XYZ(CNC_PORT); });  // a bare send: its bytes are still leaving
    // Drops the accesses made by the home frame, so that the first one recorded belongs to the
    // mode change.
    bus().clear_accesses();
    // Asks for the mode the machine is already in, so the query is the one frame this call adds to
    // the line.
    console([] { CNC_CHANGE_MODE(CNC_PORT, 2); });
    const auto& accesses = bus().accesses();
    // The first read of the modem status register is where the wait for CTS begins. The drain has
    // to be finished before this point, so it serves as the end of the search below.
    const auto first_cts_poll = std::find_if(accesses.begin(), accesses.end(), [](const auto& a) {
        return a.kind == sim::SimBus::Access::Kind::In && a.port == 0x3F8u + UART_MSR;
    });
    ASSERT_NE(first_cts_poll, accesses.end());
    ASSERT_FALSE(accesses.empty());
    EXPECT_EQ(accesses.front().port, 0x3F8u + UART_LSR);
    // TEMT clear on the very first status read proves that bytes were still leaving. Without this
    // check the test could pass on an idle transmitter.
    EXPECT_EQ(accesses.front().value & UART_LSR_TEMT, 0u) << "the drain had nothing to wait for";
    // TEMT covers the shift register as well as the holding register, so it is set only after the
    // last bit has gone. The search stops at the first CTS poll, so a transmitter that empties
    // later does not count.
    const bool drained = std::any_of(accesses.begin(), first_cts_poll, [](const auto& a) {
        return a.port == 0x3F8u + UART_LSR && (a.value & UART_LSR_TEMT) != 0;
    });
    EXPECT_TRUE(drained) << "asked for the mode before the last frame had left";
    settle();
    EXPECT_EQ(wire(), (Wire{out("@HM;\r\x1A"), out(MD), in(md_reply('2'))}));
}

// A mode command answered wrongly: the change still returns 0, and the next
// change finds the line in step.
struct FailedCommandCase {
    const char* name;
    int machine_mode;
    int request;
    // Counts replies, not frames: 0 is the mode query and 1 the mode command. Plotter off gives no
    // reply, so FileToLine uses 1 although its line command is the third frame.
    int bad_reply;  // which reply is wrong at byte 0
    // What the first change alone puts on the line; the test appends the second change's query
    // itself.
    Wire first_change;
};
std::ostream& operator<<(std::ostream& os, const FailedCommandCase& c) { return os << c.name; }

class FailedModeCommand : public CommandSetTest, public ::testing::WithParamInterface<FailedCommandCase> {};

TEST_P(FailedModeCommand, StillReturnsZeroAndLeavesTheLineInStep) {
    const FailedCommandCase& c = GetParam();
    start_bench(in_mode(c.machine_mode));
    machine().inject({sim::Fault::Kind::CorruptReply, c.bad_reply, 0, 'x'});
    unsigned char first = 99, second = 99;
    // Both changes run back to back on the same bench, so bytes left unread by the first would be
    // met by the second one's query.
    console([&] {
        first = CNC_CHANGE_MODE(CNC_PORT, c.request);
        second = CNC_CHANGE_MODE(CNC_PORT, c.request);
    });
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    settle();
    // The machine did switch; only its answer was wrong.
    EXPECT_EQ(wire(), seq({c.first_change, mode_query(static_cast<char>('0' + c.request))}));
    EXPECT_EQ(machine().mode(), c.request);
}

// The expectations hold frames and replies without CTS edges, to match wire(). The two rows that
// start in an HPGL mode send plotter off before the command whose answer is spoiled.
INSTANTIATE_TEST_SUITE_P(
    Commands, FailedModeCommand,
    ::testing::Values(
        FailedCommandCase{"LocalToLine", 0, 2, 1, seq({mode_query('0'), {out(LM), in("xLM:\r\x1A")}})},
        FailedCommandCase{"DccToLocal", 1, 0, 1, seq({mode_query('1'), {out(LO), in("xLO:\r\x1A")}})},
        FailedCommandCase{"FileToLine", 3, 2, 1, seq({mode_query('3'), {out(OFF), out(LM), in("xLM:\r\x1A")}})},
        FailedCommandCase{"LineToDcc", 2, 1, 1, seq({mode_query('2'), {out(OFF), out(LI), in("xLI:\r\x1A")}})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModeChange, PlotterOffReturnsOnlyOnceTheMachineHasTakenIt) {
    start_bench(in_mode(3));
    console([] { EXPECT_EQ(CNC_HPGL_PLOTTER_OFF(CNC_PORT), 0); });
    // Read without settling first, so this is the line at the moment of return. CTS has already
    // fallen, which is the sign that the frame was taken, but has not risen again; a return
    // without that wait would leave the frame alone in the list.
    EXPECT_EQ(paced(), (Wire{out(OFF), "CTS down"}));
    EXPECT_EQ(machine().mode(), 0);
}
