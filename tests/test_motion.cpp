// XY and Z motion: the frames and their pacing, the soft limits of the
// relative moves on both sides of every bound, the absolute bounds, the whole
// moves, and motion that goes on after a reply went wrong. Each motion row
// states the line, the caller's Position triple and where the machine ends up.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <ostream>

#include "command_set_support.h"

using namespace bytes;
using Triple = std::array<int, 3>;
using Motion = std::function<unsigned char(int*, int*, int*)>;

namespace {

const std::string VS60 = "VS 60.0;\r\x1A";
const std::string ZD40 = std::string("@ZD 40.0;\r\x1A\0", 12);
const std::string PR_ZERO = "PR 000000, 000000;\r\x1A";
const std::string ZD_ZERO = "@ZD 00000;\r";


Motion relative_plot(int dx, int dy) {
    return [=](int* X, int* Y, int* Z) { return CNC_PLOT_RELATIVE(CNC_PORT, X, Y, Z, dx, dy); };
}
Motion relative_z(int step) {
    return [=](int* X, int* Y, int* Z) { return CNC_ZAXIS_RELATIVE_MOVE(CNC_PORT, X, Y, Z, step); };
}
Motion move_xy(unsigned char vs, int tx, int ty) {
    return [=](int* X, int* Y, int* Z) { return CNC_MOVE_XY(CNC_PORT, X, Y, Z, vs, tx, ty); };
}
Motion move_z(unsigned char zd, int tz) {
    return [=](int* X, int* Y, int* Z) { return CNC_MOVE_Z(CNC_PORT, X, Y, Z, zd, tz); };
}

// A relative plot in HPGL line mode: mode query, position, the plot at once,
// mode query, position again.
Wire plot_wire(Triple before, const std::string& plot, Triple after) {
    return seq({mode_query('2'), commanded(before[0], before[1], before[2]), {out(plot)}, mode_query('2'),
                commanded(after[0], after[1], after[2])});
}
// A relative Z move: position with no mode change first, the move, then the
// mode change and the position again.
Wire z_wire(Triple before, const std::string& move, Triple after) {
    return seq({commanded(before[0], before[1], before[2]), {out(move)}, mode_query('2'),
                commanded(after[0], after[1], after[2])});
}
// An absolute move refused on its target: speed, mode query, position, then nothing.
Wire refused_wire(const std::string& speed, Triple position) {
    return seq({{out(speed)}, mode_query('2'), commanded(position[0], position[1], position[2])});
}

}  // namespace

// ---------------------------------------------------------------------------
// One table shape for every motion that carries the Position triple.

struct MotionCase {
    const char* name;
    sim::MachineConfig machine;
    std::vector<sim::Fault> faults;
    Triple triple_before;
    Motion motion;
    unsigned char result;
    Wire expected;  // frames and replies, in Frame notation
    Triple triple_after;
    Triple machine_after;
    std::string console = {};  // empty: one line end per frame sent, nothing else
};
std::ostream& operator<<(std::ostream& os, const MotionCase& c) { return os << c.name; }

class MotionTest : public CommandSetTest, public ::testing::WithParamInterface<MotionCase> {};

TEST_P(MotionTest, LineTripleAndMachine) {
    const MotionCase& c = GetParam();
    start_bench(c.machine);
    for (const sim::Fault& fault : c.faults) machine().inject(fault);
    int X = c.triple_before[0], Y = c.triple_before[1], Z = c.triple_before[2];
    unsigned char result = 99;
    const std::string text = console([&] { result = c.motion(&X, &Y, &Z); });
    settle();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(wire(), c.expected);
    EXPECT_EQ((Triple{X, Y, Z}), c.triple_after) << "Position triple";
    EXPECT_EQ((Triple{machine().x(), machine().y(), machine().z()}), c.machine_after) << "machine position";
    EXPECT_EQ(text, c.console.empty() ? std::string(sent().size(), '\n') : c.console);
    EXPECT_EQ(UART_Link_Fault(), UART_FAULT_NONE);
    EXPECT_EQ(machine().out_of_range_moves(), 0);
    expect_clean_line();
}

auto motion_name = [](const auto& info) { return std::string(info.param.name); };

// The relative plot accepts current + offset up to 11998 (X) or 15998 (Y),
// and down to 1: one unit inside what the absolute plot accepts.
INSTANTIATE_TEST_SUITE_P(
    RelativePlotLimits, MotionTest,
    ::testing::Values(
        MotionCase{"X11000_Plus998", in_mode(2, 11000, 5000, 40), {}, {-7, -7, -7}, relative_plot(998, 0), 0,
                   plot_wire({11000, 5000, 40}, "PR 000998, 000000;\r\x1A", {11998, 5000, 40}), {11998, 5000, 40},
                   {11998, 5000, 40}},
        MotionCase{"X11000_Plus999", in_mode(2, 11000, 5000, 40), {}, {-7, -7, -7}, relative_plot(999, 0), 0,
                   plot_wire({11000, 5000, 40}, PR_ZERO, {11000, 5000, 40}), {11000, 5000, 40}, {11000, 5000, 40}},
        MotionCase{"X100_Minus99", in_mode(2, 100, 5000, 40), {}, {-7, -7, -7}, relative_plot(-99, 0), 0,
                   plot_wire({100, 5000, 40}, "PR -00099, 000000;\r\x1A", {1, 5000, 40}), {1, 5000, 40},
                   {1, 5000, 40}},
        MotionCase{"X100_Minus100", in_mode(2, 100, 5000, 40), {}, {-7, -7, -7}, relative_plot(-100, 0), 0,
                   plot_wire({100, 5000, 40}, PR_ZERO, {100, 5000, 40}), {100, 5000, 40}, {100, 5000, 40}},
        MotionCase{"X0_Minus1", in_mode(2, 0, 5000, 40), {}, {-7, -7, -7}, relative_plot(-1, 0), 0,
                   plot_wire({0, 5000, 40}, PR_ZERO, {0, 5000, 40}), {0, 5000, 40}, {0, 5000, 40}},
        MotionCase{"Y15000_Plus998", in_mode(2, 5000, 15000, 40), {}, {-7, -7, -7}, relative_plot(0, 998), 0,
                   plot_wire({5000, 15000, 40}, "PR 000000, 000998;\r\x1A", {5000, 15998, 40}), {5000, 15998, 40},
                   {5000, 15998, 40}},
        MotionCase{"Y15000_Plus999", in_mode(2, 5000, 15000, 40), {}, {-7, -7, -7}, relative_plot(0, 999), 0,
                   plot_wire({5000, 15000, 40}, PR_ZERO, {5000, 15000, 40}), {5000, 15000, 40}, {5000, 15000, 40}},
        MotionCase{"Y100_Minus99", in_mode(2, 5000, 100, 40), {}, {-7, -7, -7}, relative_plot(0, -99), 0,
                   plot_wire({5000, 100, 40}, "PR 000000, -00099;\r\x1A", {5000, 1, 40}), {5000, 1, 40},
                   {5000, 1, 40}},
        MotionCase{"Y100_Minus100", in_mode(2, 5000, 100, 40), {}, {-7, -7, -7}, relative_plot(0, -100), 0,
                   plot_wire({5000, 100, 40}, PR_ZERO, {5000, 100, 40}), {5000, 100, 40}, {5000, 100, 40}},
        MotionCase{"Both_Plus5_Minus5", in_mode(2, 100, 100, 40), {}, {-7, -7, -7}, relative_plot(5, -5), 0,
                   plot_wire({100, 100, 40}, "PR 000005, -00005;\r\x1A", {105, 95, 40}), {105, 95, 40},
                   {105, 95, 40}},
        // The axes are judged apart: one refused, the other sent.
        MotionCase{"XRefused_YSent", in_mode(2, 11000, 100, 40), {}, {-7, -7, -7}, relative_plot(999, -99), 0,
                   plot_wire({11000, 100, 40}, "PR 000000, -00099;\r\x1A", {11000, 1, 40}), {11000, 1, 40},
                   {11000, 1, 40}},
        MotionCase{"BothRefused", in_mode(2, 11000, 15000, 40), {}, {-7, -7, -7}, relative_plot(999, 999), 0,
                   plot_wire({11000, 15000, 40}, PR_ZERO, {11000, 15000, 40}), {11000, 15000, 40},
                   {11000, 15000, 40}},
        MotionCase{"BothZero", in_mode(2, 0, 0, 40), {}, {-7, -7, -7}, relative_plot(0, 0), 0,
                   plot_wire({0, 0, 40}, PR_ZERO, {0, 0, 40}), {0, 0, 40}, {0, 0, 40}},
        // An offset whose sum would overflow an int is refused, not wrapped.
        MotionCase{"HugeOffsets", in_mode(2, 100, 100, 40), {}, {-7, -7, -7}, relative_plot(INT_MAX, INT_MIN), 0,
                   plot_wire({100, 100, 40}, PR_ZERO, {100, 100, 40}), {100, 100, 40}, {100, 100, 40}}),
    motion_name);

// The relative Z move accepts current + step from 1 to 2998; an accepted
// negative step writes "ok" before the line end of its frame.
INSTANTIATE_TEST_SUITE_P(
    RelativeZLimits, MotionTest,
    ::testing::Values(
        MotionCase{"Z2000_Plus998", in_mode(2, 1000, 2000, 2000), {}, {-7, -7, -7}, relative_z(998), 0,
                   z_wire({1000, 2000, 2000}, "@ZD 00998;\r", {1000, 2000, 2998}), {1000, 2000, 2998},
                   {1000, 2000, 2998}, "\n\n\n\n"},
        MotionCase{"Z2000_Plus999", in_mode(2, 1000, 2000, 2000), {}, {-7, -7, -7}, relative_z(999), 0,
                   z_wire({1000, 2000, 2000}, ZD_ZERO, {1000, 2000, 2000}), {1000, 2000, 2000}, {1000, 2000, 2000},
                   "\n\n\n\n"},
        MotionCase{"Z300_Minus299", in_mode(2, 1000, 2000, 300), {}, {-7, -7, -7}, relative_z(-299), 0,
                   z_wire({1000, 2000, 300}, "@ZD -0299;\r", {1000, 2000, 1}), {1000, 2000, 1}, {1000, 2000, 1},
                   "\nok\n\n\n"},
        MotionCase{"Z300_Minus300", in_mode(2, 1000, 2000, 300), {}, {-7, -7, -7}, relative_z(-300), 0,
                   z_wire({1000, 2000, 300}, ZD_ZERO, {1000, 2000, 300}), {1000, 2000, 300}, {1000, 2000, 300},
                   "\n\n\n\n"},
        MotionCase{"Z0_Minus1", in_mode(2, 1000, 2000, 0), {}, {-7, -7, -7}, relative_z(-1), 0,
                   z_wire({1000, 2000, 0}, ZD_ZERO, {1000, 2000, 0}), {1000, 2000, 0}, {1000, 2000, 0}, "\n\n\n\n"},
        MotionCase{"Z0_Minus2999", in_mode(2, 1000, 2000, 0), {}, {-7, -7, -7}, relative_z(-2999), 0,
                   z_wire({1000, 2000, 0}, ZD_ZERO, {1000, 2000, 0}), {1000, 2000, 0}, {1000, 2000, 0}, "\n\n\n\n"},
        MotionCase{"Z0_Plus2998", in_mode(2, 1000, 2000, 0), {}, {-7, -7, -7}, relative_z(2998), 0,
                   z_wire({1000, 2000, 0}, "@ZD 02998;\r", {1000, 2000, 2998}), {1000, 2000, 2998},
                   {1000, 2000, 2998}, "\n\n\n\n"},
        MotionCase{"Z0_StepZero", in_mode(2, 1000, 2000, 0), {}, {-7, -7, -7}, relative_z(0), 0,
                   z_wire({1000, 2000, 0}, ZD_ZERO, {1000, 2000, 0}), {1000, 2000, 0}, {1000, 2000, 0}, "\n\n\n\n"},
        MotionCase{"Z1_HugeStep", in_mode(2, 1000, 2000, 1), {}, {-7, -7, -7}, relative_z(INT_MAX), 0,
                   z_wire({1000, 2000, 1}, ZD_ZERO, {1000, 2000, 1}), {1000, 2000, 1}, {1000, 2000, 1}, "\n\n\n\n"},
        // From local mode the move goes out first and the mode change follows it.
        MotionCase{"FromLocalMode", in_mode(0, 1000, 2000, 300), {}, {-7, -7, -7}, relative_z(-299), 0,
                   seq({commanded(1000, 2000, 300), {out("@ZD -0299;\r")}, mode_query('0'), {out(LM), in(LM)},
                        commanded(1000, 2000, 1)}),
                   {1000, 2000, 1}, {1000, 2000, 1}, "\nok\n\n\n\n"}),
    motion_name);

// A target outside the working range: speed, mode query and position go
// out, then nothing; the triple keeps the first query's position.
INSTANTIATE_TEST_SUITE_P(
    RefusedTargets, MotionTest,
    ::testing::Values(
        MotionCase{"Xy_X12000", in_mode(2, 100, 200, 300), {}, {-7, -7, -7}, move_xy(60, 12000, 0), 255,
                   refused_wire(VS60, {100, 200, 300}), {100, 200, 300}, {100, 200, 300}},
        MotionCase{"Xy_XMinus1", in_mode(2, 100, 200, 300), {}, {-7, -7, -7}, move_xy(60, -1, 0), 255,
                   refused_wire(VS60, {100, 200, 300}), {100, 200, 300}, {100, 200, 300}},
        MotionCase{"Xy_Y16000", in_mode(2, 100, 200, 300), {}, {-7, -7, -7}, move_xy(60, 5000, 16000), 254,
                   refused_wire(VS60, {100, 200, 300}), {100, 200, 300}, {100, 200, 300}},
        MotionCase{"Xy_YMinus1", in_mode(2, 100, 200, 300), {}, {-7, -7, -7}, move_xy(60, 5000, -1), 254,
                   refused_wire(VS60, {100, 200, 300}), {100, 200, 300}, {100, 200, 300}},
        MotionCase{"Xy_Both", in_mode(2, 100, 200, 300), {}, {-7, -7, -7}, move_xy(60, 12000, 16000), 255,
                   refused_wire(VS60, {100, 200, 300}), {100, 200, 300}, {100, 200, 300}},
        // The first mode change is made in full; only what follows the plot is left out.
        MotionCase{"Xy_FromFileMode", in_mode(3, 100, 200, 300), {}, {-7, -7, -7}, move_xy(60, 12000, 0), 255,
                   seq({{out(VS60)}, mode_query('3'), {out(OFF), out(LM), in(LM)}, commanded(100, 200, 300)}),
                   {100, 200, 300}, {100, 200, 300}},
        MotionCase{"Z_3000", in_mode(2, 100, 200, 300), {}, {-7, -7, -7}, move_z(40, 3000), 1,
                   refused_wire(ZD40, {100, 200, 300}), {100, 200, 300}, {100, 200, 300}},
        // Negative Z targets are refused too: the digits would fall below '0'.
        MotionCase{"Z_Minus1", in_mode(2, 100, 200, 300), {}, {-7, -7, -7}, move_z(40, -1), 1,
                   refused_wire(ZD40, {100, 200, 300}), {100, 200, 300}, {100, 200, 300}}),
    motion_name);

INSTANTIATE_TEST_SUITE_P(
    WholeMoves, MotionTest,
    ::testing::Values(
        MotionCase{"Xy_FromFileMode", in_mode(3, 100, 200, 300), {}, {-7, -7, -7}, move_xy(60, 1234, 56), 0,
                   seq({{out(VS60)}, mode_query('3'), {out(OFF), out(LM), in(LM)}, commanded(100, 200, 300),
                        {out("PA 001234, 000056;\r\x1A")}, mode_query('2'), absolute(1234, 56, 300)}),
                   {1234, 56, 300}, {1234, 56, 300}},
        // The jog loop's button 7.
        MotionCase{"Xy_Home", in_mode(2, 5000, 6000, 700), {}, {-7, -7, -7}, move_xy(60, 0, 0), 0,
                   seq({{out(VS60)}, mode_query('2'), commanded(5000, 6000, 700), {out("PA 000000, 000000;\r\x1A")},
                        mode_query('2'), absolute(0, 0, 700)}),
                   {0, 0, 700}, {0, 0, 700}},
        MotionCase{"Xy_FarCorner", in_mode(2, 0, 0, 0), {}, {-7, -7, -7}, move_xy(5, 11999, 15999), 0,
                   seq({{out("VS 05.0;\r\x1A")}, mode_query('2'), commanded(0, 0, 0),
                        {out("PA 011999, 015999;\r\x1A")}, mode_query('2'), absolute(11999, 15999, 0)}),
                   {11999, 15999, 0}, {11999, 15999, 0}},
        MotionCase{"Z_FromDcc", in_mode(1, 100, 200, 300), {}, {-7, -7, -7}, move_z(40, 2999), 0,
                   seq({{out(ZD40)}, mode_query('1'), {out(LM), in(LM)}, commanded(100, 200, 300),
                        {out("@ZA 2999;\r\x1A")}, mode_query('2'), absolute(100, 200, 2999)}),
                   {100, 200, 2999}, {100, 200, 2999}},
        MotionCase{"Z_ToZero", in_mode(2, 100, 200, 2900), {}, {-7, -7, -7}, move_z(40, 0), 0,
                   seq({{out(ZD40)}, mode_query('2'), commanded(100, 200, 2900), {out("@ZA 0000;\r\x1A")},
                        mode_query('2'), absolute(100, 200, 0)}),
                   {100, 200, 0}, {100, 200, 0}},
        MotionCase{"Plot_FromDcc", in_mode(1, 5000, 5000, 0), {}, {-7, -7, -7}, relative_plot(-10, 10), 0,
                   seq({mode_query('1'), {out(LM), in(LM)}, commanded(5000, 5000, 0),
                        {out("PR -00010, 000010;\r\x1A")}, mode_query('2'), commanded(4990, 5010, 0)}),
                   {4990, 5010, 0}, {4990, 5010, 0}}),
    motion_name);

// A reply that goes wrong is not retried: the motion goes on, and the soft
// limits use whatever the triple holds once the position query has stopped.
INSTANTIATE_TEST_SUITE_P(
    AfterABadReply, MotionTest,
    ::testing::Values(
        // reply 0 is the mode query, 1 the «{ESC}LM:» answer
        MotionCase{"Plot_ModeCommandFails", in_mode(0, 5000, 5000, 0), {{sim::Fault::Kind::CorruptReply, 1, 0, 'x'}},
                   {-7, -7, -7}, relative_plot(10, 20), 0,
                   seq({mode_query('0'), {out(LM), in("xLM:\r\x1A")}, commanded(5000, 5000, 0),
                        {out("PR 000010, 000020;\r\x1A")}, mode_query('2'), commanded(5010, 5020, 0)}),
                   {5010, 5020, 0}, {5010, 5020, 0}},
        // The machine stays in local mode, so it does not carry the plot out; the plot is sent all the same.
        MotionCase{"Plot_ModeQueryFails", in_mode(0, 5000, 5000, 0), {{sim::Fault::Kind::CorruptReply, 0, 5, 'x'}},
                   {-7, -7, -7}, relative_plot(10, 20), 0,
                   seq({{out(MD), in("\x1BMD:0x\x1A")}, commanded(5000, 5000, 0), {out("PR 000010, 000020;\r\x1A")},
                        mode_query('0'), {out(LM), in(LM)}, commanded(5000, 5000, 0)}),
                   {5000, 5000, 0}, {5000, 5000, 0}},
        // «y»: X is stored from the reply (so +7000 is refused against 5000), Y keeps
        // the caller's 100 (so +999 is accepted, though against 15000 it would not be).
        MotionCase{"Plot_SecondLabelFails", in_mode(2, 5000, 15000, 0), {{sim::Fault::Kind::CorruptReply, 1, 10, 'y'}},
                   {100, 100, 100}, relative_plot(7000, 999), 0,
                   seq({mode_query('2'), {out(OC), in("X: 005000;y: 015000;Z: 000000;\r\x1A")},
                        {out("PR 000000, 000999;\r\x1A")}, mode_query('2'), commanded(5000, 15999, 0)}),
                   {5000, 15999, 0}, {5000, 15999, 0}},
        // Nothing stored: X is the caller's 100, and -4000 is refused against it.
        MotionCase{"Plot_FirstLabelFails", in_mode(2, 5000, 5000, 0), {{sim::Fault::Kind::CorruptReply, 1, 0, 'x'}},
                   {100, 100, 100}, relative_plot(-4000, 0), 0,
                   seq({mode_query('2'), {out(OC), in("x: 005000;Y: 005000;Z: 000000;\r\x1A")}, {out(PR_ZERO)},
                        mode_query('2'), commanded(5000, 5000, 0)}),
                   {5000, 5000, 0}, {5000, 5000, 0}},
        // reply 0 is the first position query
        MotionCase{"Z_ThirdLabelFails", in_mode(2, 1000, 2000, 100), {{sim::Fault::Kind::CorruptReply, 0, 20, 'z'}},
                   {-7, -7, 2500}, relative_z(999), 0,
                   seq({{out(OC), in("X: 001000;Y: 002000;z: 000100;\r\x1A")}, {out(ZD_ZERO)}, mode_query('2'),
                        commanded(1000, 2000, 100)}),
                   {1000, 2000, 100}, {1000, 2000, 100}, "\n\n\n\n"},
        // Only the end is wrong: Z was stored before it, and the step is judged against it.
        MotionCase{"Z_EndFails", in_mode(2, 1000, 2000, 100), {{sim::Fault::Kind::CorruptReply, 0, 31, '\r'}},
                   {-7, -7, 2500}, relative_z(999), 0,
                   seq({{out(OC), in("X: 001000;Y: 002000;Z: 000100;\r\r")}, {out("@ZD 00999;\r")}, mode_query('2'),
                        commanded(1000, 2000, 1099)}),
                   {1000, 2000, 1099}, {1000, 2000, 1099}, "\n\n\n\n"},
        MotionCase{"Z_ModeQueryFails", in_mode(2, 1000, 2000, 2000), {{sim::Fault::Kind::CorruptReply, 1, 0, 'x'}},
                   {-7, -7, -7}, relative_z(998), 0,
                   seq({commanded(1000, 2000, 2000), {out("@ZD 00998;\r")}, {out(MD), in("xMD:2\r\x1A")},
                        commanded(1000, 2000, 2998)}),
                   {1000, 2000, 2998}, {1000, 2000, 2998}, "\n\n\n\n"},
        // The speed has no reply, so reply 0 is the mode query.
        MotionCase{"Xy_ModeQueryFails", in_mode(2, 100, 200, 300), {{sim::Fault::Kind::CorruptReply, 0, 0, 'x'}},
                   {-7, -7, -7}, move_xy(60, 1234, 56), 0,
                   seq({{out(VS60)}, {out(MD), in("xMD:2\r\x1A")}, commanded(100, 200, 300),
                        {out("PA 001234, 000056;\r\x1A")}, mode_query('2'), absolute(1234, 56, 300)}),
                   {1234, 56, 300}, {1234, 56, 300}},
        MotionCase{"Xy_PositionQueryFails", in_mode(2, 100, 200, 300), {{sim::Fault::Kind::CorruptReply, 1, 9, ','}},
                   {-7, -7, -7}, move_xy(60, 1234, 56), 0,
                   seq({{out(VS60)}, mode_query('2'), {out(OC), in("X: 000100,Y: 000200;Z: 000300;\r\x1A")},
                        {out("PA 001234, 000056;\r\x1A")}, mode_query('2'), absolute(1234, 56, 300)}),
                   {1234, 56, 300}, {1234, 56, 300}},
        // A refused target after a failed position query: the triple keeps what that query stored.
        MotionCase{"Xy_RefusedAfterPositionQueryFails", in_mode(2, 100, 200, 300),
                   {{sim::Fault::Kind::CorruptReply, 1, 9, ','}}, {-7, -7, -7}, move_xy(60, 12000, 56), 255,
                   seq({{out(VS60)}, mode_query('2'), {out(OC), in("X: 000100,Y: 000200;Z: 000300;\r\x1A")}}),
                   {100, -7, -7}, {100, 200, 300}},
        MotionCase{"Z_ModeCommandFails", in_mode(1, 100, 200, 300), {{sim::Fault::Kind::CorruptReply, 1, 5, 'x'}},
                   {-7, -7, -7}, move_z(40, 2999), 0,
                   seq({{out(ZD40)}, mode_query('1'), {out(LM), in("\x1BLM:\rx")}, commanded(100, 200, 300),
                        {out("@ZA 2999;\r\x1A")}, mode_query('2'), absolute(100, 200, 2999)}),
                   {100, 200, 2999}, {100, 200, 2999}}),
    motion_name);

// ---------------------------------------------------------------------------
// Frames on their own: bytes, and the waits around them.

class MotionExchange : public ExchangeTest {};

TEST_P(MotionExchange, PacedByTheMachine) { expect_paced_exchange(); }
TEST_P(MotionExchange, OnAMachineThatHoldsCts) { expect_held_cts(); }

INSTANTIATE_TEST_SUITE_P(
    Frames, MotionExchange,
    ::testing::Values(
        ExchangeCase{"Speed60", [] { return CNC_VELOCITY_SELECT(CNC_PORT, 60); }, VS60, "", 0, Exchange::Command},
        ExchangeCase{"Speed5", [] { return CNC_VELOCITY_SELECT(CNC_PORT, 5); }, "VS 05.0;\r\x1A", "", 0,
                     Exchange::Command},
        // only the tens and units digits go out
        ExchangeCase{"Speed123", [] { return CNC_VELOCITY_SELECT(CNC_PORT, 123); }, "VS 23.0;\r\x1A", "", 0,
                     Exchange::Command},
        ExchangeCase{"Speed255", [] { return CNC_VELOCITY_SELECT(CNC_PORT, 255); }, "VS 55.0;\r\x1A", "", 0,
                     Exchange::Command},
        ExchangeCase{"PlotAbsolute", [] { return CNC_PLOT_ABSOLUTE(CNC_PORT, 1234, 56); }, "PA 001234, 000056;\r\x1A",
                     "", 0, Exchange::Bare},
        ExchangeCase{"Home",
                     [] {
                         CNC_Init_XYZ(CNC_PORT);
                         return static_cast<unsigned char>(0);
                     },
                     "@HM;\r\x1A", "", 0, Exchange::Bare},
        // the Z speed's array ends in a {NUL} that goes out with it
        ExchangeCase{"ZSpeed40", [] { return CNC_VELOCITY_Z(CNC_PORT, 40); }, ZD40, "", 0, Exchange::Command},
        ExchangeCase{"ZSpeed5", [] { return CNC_VELOCITY_Z(CNC_PORT, 5); }, std::string("@ZD 05.0;\r\x1A\0", 12), "",
                     0, Exchange::Command},
        ExchangeCase{"ZSpeed140", [] { return CNC_VELOCITY_Z(CNC_PORT, 140); }, ZD40, "", 0, Exchange::Command},
        ExchangeCase{"ZAbsolute2900", [] { return CNC_ZAXIS_ABSOLUTE_MOVE(CNC_PORT, 2900); }, "@ZA 2900;\r\x1A", "", 0,
                     Exchange::Command},
        ExchangeCase{"ZAbsolute0", [] { return CNC_ZAXIS_ABSOLUTE_MOVE(CNC_PORT, 0); }, "@ZA 0000;\r\x1A", "", 0,
                     Exchange::Command}),
    case_name);

class MotionBound : public BoundTest {};

TEST_P(MotionBound, RefusedBeforeAnyPortAccess) { expect_bound(); }

INSTANTIATE_TEST_SUITE_P(
    Targets, MotionBound,
    ::testing::Values(
        BoundCase{"Plot_Origin", [] { return CNC_PLOT_ABSOLUTE(CNC_PORT, 0, 0); }, 0, "PA 000000, 000000;\r\x1A"},
        BoundCase{"Plot_FarCorner", [] { return CNC_PLOT_ABSOLUTE(CNC_PORT, 11999, 15999); }, 0,
                  "PA 011999, 015999;\r\x1A"},
        BoundCase{"Plot_X12000", [] { return CNC_PLOT_ABSOLUTE(CNC_PORT, 12000, 0); }, 255, ""},
        BoundCase{"Plot_XMinus1", [] { return CNC_PLOT_ABSOLUTE(CNC_PORT, -1, 0); }, 255, ""},
        BoundCase{"Plot_Y16000", [] { return CNC_PLOT_ABSOLUTE(CNC_PORT, 5000, 16000); }, 254, ""},
        BoundCase{"Plot_YMinus1", [] { return CNC_PLOT_ABSOLUTE(CNC_PORT, 5000, -1); }, 254, ""},
        // X is judged first
        BoundCase{"Plot_Both", [] { return CNC_PLOT_ABSOLUTE(CNC_PORT, 12000, 16000); }, 255, ""},
        BoundCase{"Plot_XLowYHigh", [] { return CNC_PLOT_ABSOLUTE(CNC_PORT, -1, 16000); }, 255, ""},
        BoundCase{"Z_2999", [] { return CNC_ZAXIS_ABSOLUTE_MOVE(CNC_PORT, 2999); }, 0, "@ZA 2999;\r\x1A"},
        BoundCase{"Z_3000", [] { return CNC_ZAXIS_ABSOLUTE_MOVE(CNC_PORT, 3000); }, 1, ""},
        BoundCase{"Z_Minus1", [] { return CNC_ZAXIS_ABSOLUTE_MOVE(CNC_PORT, -1); }, 1, ""},
        BoundCase{"Z_IntMin", [] { return CNC_ZAXIS_ABSOLUTE_MOVE(CNC_PORT, INT_MIN); }, 1, ""}),
    bound_name);

// What the machine makes of each speed frame: two digits, the rest dropped.
struct SpeedCase {
    const char* name;
    bool z;
    unsigned char speed;
    int machine_speed;
};
std::ostream& operator<<(std::ostream& os, const SpeedCase& c) { return os << c.name; }

class SpeedDigits : public CommandSetTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SpeedDigits, ReachTheMachine) {
    const SpeedCase& c = GetParam();
    start_bench(in_mode(2));
    console([&] { c.z ? CNC_VELOCITY_Z(CNC_PORT, c.speed) : CNC_VELOCITY_SELECT(CNC_PORT, c.speed); });
    settle();
    EXPECT_EQ(c.z ? machine().zd() : machine().vs(), c.machine_speed);
    expect_clean_line();
}

INSTANTIATE_TEST_SUITE_P(Speeds, SpeedDigits,
                         ::testing::Values(SpeedCase{"Xy60", false, 60, 60}, SpeedCase{"Xy5", false, 5, 5},
                                           SpeedCase{"Xy123", false, 123, 23}, SpeedCase{"Xy255", false, 255, 55},
                                           SpeedCase{"Z40", true, 40, 40}, SpeedCase{"Z5", true, 5, 5},
                                           SpeedCase{"Z140", true, 140, 40}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The waits inside the composite moves, shown by machines that hold CTS.

class MotionPacing : public CommandSetTest {};

// Frames are counted from 0 as the machine takes them; a CTS fault "from
// frame n" holds once n frames have been taken.

TEST_F(MotionPacing, RelativePlotGoesOutWhileTheMachineHoldsCtsLow) {
    start_bench(in_mode(2, 100, 100, 0));
    machine().inject({sim::Fault::Kind::CtsStuckLow, 2});  // after the mode query and the position query
    console([&] { CNC_PLOT_RELATIVE(CNC_PORT, &x, &y, &z, 5, 5); });
    settle();
    // The plot needs no ready; the mode change after it does, and gives up.
    EXPECT_EQ(sent(), (Wire{frame(MD), frame(OC), frame("PR 000005, 000005;\r\x1A")}));
    EXPECT_EQ(UART_Link_Fault(), UART_FAULT_READY);
    EXPECT_EQ((Triple{machine().x(), machine().y(), machine().z()}), (Triple{105, 105, 0}));
}

TEST_F(MotionPacing, RelativePlotNeverWaitsForRelease) {
    start_bench(in_mode(2, 100, 100, 0));
    machine().inject({sim::Fault::Kind::CtsStuckHigh, 0});
    console([&] { EXPECT_EQ(CNC_PLOT_RELATIVE(CNC_PORT, &x, &y, &z, 5, 5), 0); });
    EXPECT_EQ(UART_Link_Fault(), UART_FAULT_NONE);
    EXPECT_EQ(sent().size(), 5u);
    EXPECT_EQ((Triple{x, y, z}), (Triple{105, 105, 0}));
}

TEST_F(MotionPacing, AbsolutePlotOfAMoveGoesOutWhileTheMachineHoldsCtsLow) {
    start_bench(in_mode(2, 100, 100, 0));
    machine().inject({sim::Fault::Kind::CtsStuckLow, 3});  // after speed, mode query, position query
    console([&] { CNC_MOVE_XY(CNC_PORT, &x, &y, &z, 60, 1234, 56); });
    settle();
    EXPECT_EQ(sent(), (Wire{frame(VS60), frame(MD), frame(OC), frame("PA 001234, 000056;\r\x1A")}));
    EXPECT_EQ(UART_Link_Fault(), UART_FAULT_READY);
}

TEST_F(MotionPacing, RelativeZWaitsForReadyBeforeItsFrame) {
    start_bench(in_mode(2, 1000, 2000, 2000));
    machine().inject({sim::Fault::Kind::CtsStuckLow, 1});  // low from the first position query on
    console([&] { CNC_ZAXIS_RELATIVE_MOVE(CNC_PORT, &x, &y, &z, 998); });
    settle();
    EXPECT_EQ(sent(), Wire{frame(OC)});
    EXPECT_EQ(UART_Link_Fault(), UART_FAULT_READY);
    EXPECT_EQ((Triple{x, y, z}), (Triple{1000, 2000, 2000}));
    EXPECT_EQ(machine().z(), 2000);
}

TEST_F(MotionPacing, RelativeZWaitsForReleaseOnlyAfterItsSecondQuery) {
    start_bench(in_mode(2, 1000, 2000, 2000));
    machine().inject({sim::Fault::Kind::CtsStuckHigh, 2});  // high from the move frame on
    console([&] { CNC_ZAXIS_RELATIVE_MOVE(CNC_PORT, &x, &y, &z, 998); });
    // Mode query and position query went out before the wait that could not end.
    EXPECT_EQ(wire(), z_wire({1000, 2000, 2000}, "@ZD 00998;\r", {1000, 2000, 2998}));
    EXPECT_EQ(UART_Link_Fault(), UART_FAULT_RELEASE);
    EXPECT_EQ((Triple{x, y, z}), (Triple{1000, 2000, 2998}));
}

TEST_F(MotionPacing, RelativeZReturnsWhileTheMachineStillHoldsCtsLowAfterItsLastReply) {
    start_bench(in_mode(2, 1000, 2000, 2000));
    console([&] { CNC_ZAXIS_RELATIVE_MOVE(CNC_PORT, &x, &y, &z, 998); });
    // The machine drops CTS for each frame and raises it once it has answered
    // or moved; the move waits for ready, and the final release finds CTS
    // still low behind the last reply.
    EXPECT_EQ(paced(), seq({answered(OC, position(1000, 2000, 2000)), taken("@ZD 00998;\r"),
                            answered(MD, md_reply('2')),
                            {out(OC), "CTS down", in(position(1000, 2000, 2998))}}));
    EXPECT_FALSE(bus().uart().cts_input());
    EXPECT_EQ(UART_Link_Fault(), UART_FAULT_NONE);
}

TEST_F(MotionPacing, HomeGoesOutWhateverCtsAndReadsNothing) {
    for (const sim::Fault::Kind held : {sim::Fault::Kind::CtsStuckLow, sim::Fault::Kind::CtsStuckHigh}) {
        start_bench(in_mode(2, 1000, 2000, 300), true);
        machine().inject({held, 0});
        console([] { CNC_Init_XYZ(CNC_PORT); });
        const Pacing p = pacing_of(bus().accesses());
        EXPECT_EQ(p.writes, 6);
        EXPECT_EQ(p.reads, 0);
        settle();
        EXPECT_EQ(sent(), Wire{frame("@HM;\r\x1A")});
        EXPECT_EQ((Triple{machine().x(), machine().y(), machine().z()}), (Triple{0, 0, 0}));
        EXPECT_EQ(UART_Link_Fault(), UART_FAULT_NONE);
    }
}
