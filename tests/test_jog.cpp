// The jog actions on the simulated machine: the stick's thresholds and step,
// the buttons' moves, the texts of a stick pass, the confirmation wait, a
// held stick meeting the soft limits, and a machine that stops answering.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include "jog_bench.h"

namespace {

// ---------------------------------------------------------------------------
// Direction

struct DirectionCase {
    const char* name;
    int value;
    // The test passes one value as both X and Y, so each row pins both signs: 1001 gives 1 on X
    // and -1 on Y.
    int x_factor, y_factor;
};
// GoogleTest prints a parameter through this operator, so a failure shows the case's name and not
// the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const DirectionCase& c) { return os << c.name; }

class JogDirection : public ::testing::TestWithParam<DirectionCase> {};

TEST_P(JogDirection, EachValueAlone) {
    // Direction overwrites its arguments with the factors, so it needs copies that can be written
    // to, one for each axis.
    int x = GetParam().value;
    int y = GetParam().value;
    Direction(&x, &y);
    EXPECT_EQ(x, GetParam().x_factor);
    EXPECT_EQ(y, GetParam().y_factor);
}

// The thresholds are exclusive: 1000 and -1000 still give 0, and 1001 is the first value that
// counts. The two int extremes would show up a negation or a difference that overflows.
INSTANTIATE_TEST_SUITE_P(Thresholds, JogDirection,
                         ::testing::Values(DirectionCase{"JustAbove", 1001, 1, -1},
                                           DirectionCase{"AtUpper", 1000, 0, 0},
                                           DirectionCase{"Zero", 0, 0, 0},
                                           DirectionCase{"AtLower", -1000, 0, 0},
                                           DirectionCase{"JustBelow", -1001, -1, 1},
                                           DirectionCase{"Largest", INT_MAX, 1, -1},
                                           DirectionCase{"Smallest", INT_MIN, -1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JogDirectionPair, JudgesTheTwoValuesIndependently) {
    // Opposite inputs give equal factors here, because the sign of Y is turned round.
    int x = 5000, y = -5000;
    Direction(&x, &y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 1);
    // One value just past its threshold and one just inside: the result for X must not carry over
    // to Y.
    x = -1001;
    y = 999;
    Direction(&x, &y);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, 0);
}

// ---------------------------------------------------------------------------
// Stick: thresholds in raw axis values, step from axis 2

struct ThresholdCase {
    const char* name;
    unsigned char axis;
    short value;
    // The whole frame is compared. A minus sign takes one of the six places of a number, so -100
    // goes out as -00100.
    std::string plot;
};
std::ostream& operator<<(std::ostream& os, const ThresholdCase& c) { return os << c.name; }

class JogStickThreshold : public JogBench, public ::testing::WithParamInterface<ThresholdCase> {};

// Step 100 (axis 2 at 1000), the machine in the middle of its range.
TEST_P(JogStickThreshold, PlotsByTheStep) {
    plug_pad();
    // Set directly and not by a record, so the axis under test is the one the record names. The
    // step is a tenth of the value: 1000 gives 100.
    c.axis[2] = 1000;
    axis_record(GetParam().axis, GetParam().value);
    const PassResult p = pass();
    // A status of -1 means that the jog goes on; a pass that must end it returns an exit status,
    // as in JogMachineFault below.
    EXPECT_EQ(p.status, -1);
    // The pass sends queries as well, which motions() leaves out. Comparing with a list of one
    // frame also proves that there was no second move.
    EXPECT_EQ(motions(p.frames), Frames{GetParam().plot});
}

// X starts to move at 2053 either way, Y at 3003. Inside those bounds a plot still goes out, with
// zero offsets. Pushing Y to a positive value moves the machine towards lower Y.
INSTANTIATE_TEST_SUITE_P(
    RawValues, JogStickThreshold,
    ::testing::Values(ThresholdCase{"XAt2052", 0, 2052, "«PR␠000000,␠000000;{CR}{SUB}»"},
                      ThresholdCase{"XAt2053", 0, 2053, "«PR␠000100,␠000000;{CR}{SUB}»"},
                      ThresholdCase{"XAtMinus2052", 0, -2052, "«PR␠000000,␠000000;{CR}{SUB}»"},
                      ThresholdCase{"XAtMinus2053", 0, -2053, "«PR␠-00100,␠000000;{CR}{SUB}»"},
                      ThresholdCase{"YAt3002", 1, 3002, "«PR␠000000,␠000000;{CR}{SUB}»"},
                      ThresholdCase{"YAt3003", 1, 3003, "«PR␠000000,␠-00100;{CR}{SUB}»"},
                      ThresholdCase{"YAtMinus3002", 1, -3002, "«PR␠000000,␠000000;{CR}{SUB}»"},
                      ThresholdCase{"YAtMinus3003", 1, -3003, "«PR␠000000,␠000100;{CR}{SUB}»"},
                      ThresholdCase{"XAtEnd", 0, -32768, "«PR␠-00100,␠000000;{CR}{SUB}»"},
                      // a record from the step axis replots from the stick as it stands
                      ThresholdCase{"StepAxisAlone", 2, 1000, "«PR␠000000,␠000000;{CR}{SUB}»"}),
    [](const auto& info) { return std::string(info.param.name); });

struct StepCase {
    const char* name;
    short axis2;
    // The size of axis 2 divided by ten, with the sign and the remainder dropped: -19 gives 1.
    int pas;
};
std::ostream& operator<<(std::ostream& os, const StepCase& c) { return os << c.name; }

class JogStep : public JogBench, public ::testing::WithParamInterface<StepCase> {};

// The stick is held full right when the step axis moves.
TEST_P(JogStep, ComesFromAxisTwo) {
    plug_pad();
    // The X value is in place before the record for axis 2 arrives, so the plot has to come from
    // the stored stick position and not from the axis named in the record.
    c.axis[0] = 32767;
    axis_record(2, GetParam().axis2);
    const PassResult p = pass();
    EXPECT_EQ(p.status, -1);
    EXPECT_EQ(c.Pas, GetParam().pas);
    EXPECT_NE(p.text.find("PAS : " + std::to_string(GetParam().pas) + "\n"), std::string::npos) << p.text;
    EXPECT_EQ(motions(p.frames), Frames{plot_frame(GetParam().pas, 0)});
    // The bench starts at X 6000. The largest step ends at 9276, well below the soft limit, so no
    // case here is refused.
    EXPECT_EQ(machine().x(), 6000 + GetParam().pas);
}

// From -9 to 9 the step rounds to zero. -32768 has no positive counterpart in a short, so taking
// its size must happen in a wider type; it gives 3276 like the other end.
INSTANTIATE_TEST_SUITE_P(Axis2, JogStep,
                         ::testing::Values(StepCase{"Minus9", -9, 0}, StepCase{"Zero", 0, 0}, StepCase{"Plus9", 9, 0},
                                           StepCase{"Plus10", 10, 1}, StepCase{"Minus19", -19, 1},
                                           StepCase{"Plus1000", 1000, 100}, StepCase{"Top", 32767, 3276},
                                           StepCase{"MinusTop", -32767, 3276}, StepCase{"Bottom", -32768, 3276}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both axes change before a single pass, and that pass must answer with one diagonal plot, not one
// plot per axis.
TEST_F(JogBench, StickPastBothThresholdsMovesXAndYInOnePlot) {
    plug_pad();
    c.axis[2] = 2500;
    axis_record(0, 32767);
    axis_record(1, 32767);
    EXPECT_EQ(passes(1)[0], Frames{plot_frame(250, -250)});
    EXPECT_EQ(machine().x(), 6250);
    EXPECT_EQ(machine().y(), 7750);
    // Full travel the other way uses the same step, 250, so the machine must come back exactly to
    // where it began.
    axis_record(0, -32768);
    axis_record(1, -32768);
    EXPECT_EQ(passes(1)[0], Frames{plot_frame(-250, 250)});
    EXPECT_EQ(machine().x(), 6000);
    EXPECT_EQ(machine().y(), 8000);
}

// ---------------------------------------------------------------------------
// Texts of a stick pass

// Six frames go out in a stick pass on a machine in line mode: mode query,
// position query, the plot, mode query, position query, and one confirming
// query; each writes a line end.
const std::string kSixFrames = "\n\n\n\n\n\n";

TEST_F(JogBench, StickPassTextsShowThePositionBeforeThePlotAndTheFactors) {
    plug(3, 0);
    axis_record(2, 1000);
    axis_record(0, 32767);
    axis_record(1, 32767);
    // The line ends in a carriage return, so on a terminal the next output overwrites it. The
    // values are padded to one width so that a shorter number leaves no old digits behind.
    const std::string pushed_line = "X:  32767  Y:  32767  Z:   1000    \r";
    // The literals are split after \xA9 because a hex escape takes in every hex digit that follows
    // it, and the letter e is one. Joined up, the text would not compile as meant.
    const std::string pushed_end = "Position envoy\xC3\xA9" "e X:1   Position envoy\xC3\xA9" "eY:-1 \n\n" + pushed_line;

    // The position shown is the one read before the plot: the first pass prints 6000 and 8000
    // although it moves to 6100 and 7900, which the second pass then prints.
    EXPECT_EQ(pass().text, "x:6000 y:8000PAS : 100" + kSixFrames + pushed_end);
    EXPECT_EQ(pass().text, "x:6100 y:7900PAS : 100" + kSixFrames + pushed_end);

    // With the stick back at zero the third pass still shows the result of the second plot, 6200
    // and 7800, and its own plot moves nothing.
    axis_record(0, 0);
    axis_record(1, 0);
    EXPECT_EQ(pass().text, "x:6200 y:7800PAS : 100" + kSixFrames +
                               "Position envoy\xC3\xA9" "e X:0   Position envoy\xC3\xA9" "eY:0 \n\n"
                               "X:      0  Y:      0  Z:   1000    \r");
    EXPECT_EQ(machine().x(), 6200);
    EXPECT_EQ(machine().y(), 7800);
}

TEST_F(JogBench, StickAtRestStillSendsAZeroPlotEveryPass) {
    plug_pad();
    // With the step at its largest, 3276, a factor that was not zero would show as a long move.
    set_step(32767);
    // No record arrives between the passes: once the stick is the active control, every pass plots
    // again.
    const std::vector<Frames> each = passes(3);
    for (const Frames& motions : each) EXPECT_EQ(motions, Frames{plot_frame(0, 0)});
    EXPECT_EQ(machine().x(), 6000);
    EXPECT_EQ(machine().y(), 8000);
}

// ---------------------------------------------------------------------------
// Confirmation wait after a stick plot

struct ConfirmCase {
    const char* name;
    std::vector<sim::Fault> faults;  // reply indices counted from the pass's first reply
    int queries;                     // confirming position queries
};
std::ostream& operator<<(std::ostream& os, const ConfirmCase& c) { return os << c.name; }

class JogConfirm : public JogBench, public ::testing::WithParamInterface<ConfirmCase> {};

// Replies 0 to 3 of a pass belong to the plot; the confirming queries' replies follow.
TEST_P(JogConfirm, EndsWhenTwoReadingsAgree) {
    plug_pad();
    c.axis[2] = 1000;
    // Setting up the bench may already have drawn replies, so the indices of the case are shifted
    // by that count before the faults are injected.
    const int first_reply = machine().replies_sent();
    for (sim::Fault fault : GetParam().faults) {
        fault.index += first_reply;
        machine().inject(fault);
    }
    axis_record(0, 32767);
    const PassResult p = pass();
    EXPECT_EQ(p.status, -1) << p.text;
    // The 2 stands for the position queries before and after the plot; what comes on top is the
    // confirmation wait.
    EXPECT_EQ(count_of(p.frames, kPositionQuery), 2 + GetParam().queries);
    EXPECT_EQ(motions(p.frames), Frames{plot_frame(100, 0)});
    // A garbled reply still arrived in time, so it must not be recorded as a fault of the link or
    // end the jog.
    EXPECT_EQ(UART_Link_Fault(), UART_FAULT_NONE);
    EXPECT_NE(p.text.find("Position envoy"), std::string::npos);
}

// Byte 8 of a position reply, counted from 0, is the units digit of X: writing '7' there turns
// 6100 into 6107.
sim::Fault x_units(int reply, char digit) { return {sim::Fault::Kind::CorruptReply, reply, 8, static_cast<unsigned char>(digit)}; }
// Spoiling byte 0 makes the whole query fail, so the position held by the caller is left as it
// was.
sim::Fault bad_label(int reply) { return {sim::Fault::Kind::CorruptReply, reply, 0, 'x'}; }

std::vector<sim::Fault> bad_labels(int from, int count) {
    std::vector<sim::Fault> faults;
    for (int k = 0; k < count; ++k) faults.push_back(bad_label(from + k));
    return faults;
}

// Each reading is compared with the one before it, the first with the position read after the
// plot. The wait gives up after eight queries and the pass still succeeds; twelve replies are
// spoiled so that none of the eight can be good.
INSTANTIATE_TEST_SUITE_P(
    Readings, JogConfirm,
    ::testing::Values(ConfirmCase{"FirstReadingAgrees", {}, 1},
                      // 6107 after the plot's 6100, then 6100 twice
                      ConfirmCase{"OneStrayReading", {x_units(4, '7')}, 3},
                      // a failed query proves nothing, even when it leaves X and Y alone
                      ConfirmCase{"FailedQueryDoesNotCount", {bad_label(4)}, 2},
                      ConfirmCase{"NeverAgreeing", bad_labels(4, 12), 8}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Buttons

struct ButtonJogCase {
    const char* name;
    unsigned char button;
    int dx, dy;
};
std::ostream& operator<<(std::ostream& os, const ButtonJogCase& c) { return os << c.name; }

class JogButton : public JogBench, public ::testing::WithParamInterface<ButtonJogCase> {};

TEST_P(JogButton, JogsOneAxisByTheStep) {
    plug_pad();
    set_step(2500);
    button_record(GetParam().button, 1);
    const std::vector<Frames> each = passes(2);
    const Frames one{plot_frame(GetParam().dx, GetParam().dy)};
    // One press record is enough for both passes: a held button jogs again on every pass until its
    // release is recorded.
    EXPECT_EQ(each, (std::vector<Frames>{one, one}));
    EXPECT_EQ(machine().x(), 6000 + 2 * GetParam().dx);
    EXPECT_EQ(machine().y(), 8000 + 2 * GetParam().dy);
}

INSTANTIATE_TEST_SUITE_P(Buttons, JogButton,
                         ::testing::Values(ButtonJogCase{"Five", 5, 250, 0}, ButtonJogCase{"Six", 6, -250, 0},
                                           ButtonJogCase{"Ten", 10, 0, 250}, ButtonJogCase{"Nine", 9, 0, -250}),
                         [](const auto& info) { return std::string(info.param.name); });

// Pas is worked out during a stick pass, so a button pressed before one sends its plot with a zero
// offset.
TEST_F(JogBench, StepIsZeroBeforeAnyStickPass) {
    plug_pad();
    button_record(5, 1);
    EXPECT_EQ(passes(1)[0], Frames{plot_frame(0, 0)});
    EXPECT_EQ(c.Pas, 0);
    EXPECT_EQ(machine().x(), 6000);
}

struct ZCase {
    const char* name;
    unsigned char button;
    short axis2;
    int start_z;
    std::vector<int> steps;  // the step each pass hands to the Z move
    std::vector<int> sent;   // what goes out: the step, or 0 when refused
    std::vector<int> z;      // the machine's Z after each pass
};
std::ostream& operator<<(std::ostream& os, const ZCase& c) { return os << c.name; }

class JogZButton : public JogBench, public ::testing::WithParamInterface<ZCase> {};

// PosZ grows by the same amount on each held pass and is itself sent as a relative move, so the
// travel gets longer each time: -300, -600, then -900 takes Z from 2000 to 1700, 1100 and 200.
TEST_P(JogZButton, AccumulatesTheStep) {
    const ZCase& z = GetParam();
    plug_pad(in_mode(2, 6000, 8000, z.start_z));
    set_step(z.axis2);
    button_record(z.button, 1);
    for (size_t k = 0; k < z.steps.size(); ++k) {
        const PassResult p = pass();
        // ASSERT, because the offsets and positions of later passes build on this one.
        ASSERT_EQ(p.status, -1) << p.text;
        EXPECT_EQ(c.PosZ, z.steps[k]) << "pass " << k;
        EXPECT_EQ(motions(p.frames), Frames{z_step_frame(z.sent[k])}) << "pass " << k;
        EXPECT_EQ(machine().z(), z.z[k]) << "pass " << k;
    }
}

// Button 3 adds the step less 300 to the offset, button 4 takes away the step plus 300. At step
// 100 button 4 gives -400; at step 500 button 3 gives +200. A move out of range goes out as zero:
// 2600 + 600 would pass the ceiling.
INSTANTIATE_TEST_SUITE_P(
    Buttons, JogZButton,
    ::testing::Values(ZCase{"ThreeStepZero", 3, 0, 2000, {-300, -600, -900}, {-300, -600, -900}, {1700, 1100, 200}},
                      ZCase{"ThreeStep300", 3, 3000, 1500, {0, 0, 0}, {0, 0, 0}, {1500, 1500, 1500}},
                      ZCase{"FourStepZero", 4, 0, 2000, {-300, -600, -900}, {-300, -600, -900}, {1700, 1100, 200}},
                      ZCase{"FourStep100", 4, 1000, 2900, {-400, -800, -1200}, {-400, -800, -1200}, {2500, 1700, 500}},
                      ZCase{"FourStepFromNegativeAxis", 4, -1000, 2900, {-400, -800}, {-400, -800}, {2500, 1700}},
                      // the offset goes on growing while the floor refuses it
                      ZCase{"ThreePastTheFloor", 3, 0, 500, {-300, -600, -900}, {-300, 0, 0}, {200, 200, 200}},
                      // button 3 with a step above 300 climbs, up to the ceiling
                      ZCase{"ThreeClimbs", 3, 5000, 2000, {200, 400, 600}, {200, 400, 0}, {2200, 2600, 2600}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JogBench, ZOffsetSaturatesInsteadOfOverflowing) {
    plug_pad();
    set_step(32767);
    // At step 3276 button 4 takes away 3576 per pass, so the first pass already runs beyond
    // INT_MIN and must stop there.
    c.PosZ = INT_MIN + 1000;
    button_record(4, 1);
    const std::vector<Frames> down = passes(2);
    EXPECT_EQ(c.PosZ, INT_MIN);
    // An offset this large is far outside the range of Z, so each pass sends a zero step.
    EXPECT_EQ(down, (std::vector<Frames>{{z_step_frame(0)}, {z_step_frame(0)}}));

    // The same at the top: button 3 adds 2976, more than the 1000 that are left.
    c.PosZ = INT_MAX - 1000;
    button_record(4, 0);
    button_record(3, 1);
    // The pass that takes in the release and the new press is not checked; the two after it must
    // hold the offset at INT_MAX.
    passes(1);
    const std::vector<Frames> up = passes(2);
    EXPECT_EQ(c.PosZ, INT_MAX);
    EXPECT_EQ(up, (std::vector<Frames>{{z_step_frame(0)}, {z_step_frame(0)}}));
    EXPECT_EQ(machine().z(), 1500);
}

TEST_F(JogBench, ButtonSevenGoesToTheOriginThenInitialisesTheAxes) {
    plug_pad(in_mode(2, 4000, 9000, 700));
    button_record(7, 1);
    // The order matters: the speed goes out before the move it applies to, and «@HM» comes last,
    // once the absolute plot has sent the tool to X 0, Y 0.
    const Frames once{"«VS␠60.0;{CR}{SUB}»", kModeQuery,     kPositionQuery, "«PA␠000000,␠000000;{CR}{SUB}»",
                      kModeQuery,            kAbsoluteQuery, "«@HM;{CR}{SUB}»"};
    const PassResult p = pass();
    EXPECT_EQ(p.status, -1);
    EXPECT_EQ(p.frames, once);
    EXPECT_EQ(c.X, 0);
    EXPECT_EQ(c.Y, 0);
    EXPECT_EQ(machine().vs(), 60);
    EXPECT_EQ(machine().x(), 0);
    EXPECT_EQ(machine().y(), 0);
    // Held, it does it all again.
    EXPECT_EQ(pass().frames, once);
}

TEST_F(JogBench, ButtonsThreeAndFiveTogetherMoveZFirst) {
    plug_pad(in_mode(2, 6000, 8000, 2000));
    set_step(1000);
    button_record(3, 1);
    ASSERT_EQ(passes(1)[0], Frames{z_step_frame(-200)});
    button_record(5, 1);
    // Button 3 is still held, so its offset has grown from -200 to -400. Within the pass the Z
    // step must come before the plot: Z ends at 2000 - 200 - 400 = 1400.
    EXPECT_EQ(passes(1)[0], (Frames{z_step_frame(-400), plot_frame(100, 0)}));
    EXPECT_EQ(machine().z(), 1400);
    EXPECT_EQ(machine().x(), 6100);
}

TEST_F(JogBench, ButtonWithoutActionRerunsTheHeldJog) {
    plug_pad();
    set_step(1000);
    button_record(6, 1);
    ASSERT_EQ(passes(1)[0], Frames{plot_frame(-100, 0)});
    // Button 0 has no move of its own, and neither its press nor its release may stop or double
    // the jog of button 6.
    button_record(0, 1);
    EXPECT_EQ(passes(1)[0], Frames{plot_frame(-100, 0)});
    button_record(0, 0);
    EXPECT_EQ(passes(1)[0], Frames{plot_frame(-100, 0)});
    button_record(6, 0);
    // After the release nothing moves at all, unlike a stick at rest, which keeps sending zero
    // plots.
    EXPECT_EQ(passes(2), (std::vector<Frames>{{}, {}}));
    EXPECT_EQ(machine().x(), 5700);
}

TEST_F(JogBench, HeldButtonWaitsForTheNextButtonRecordAfterAStickRecord) {
    plug_pad();
    set_step(1000);
    button_record(5, 1);
    ASSERT_EQ(passes(1)[0], Frames{plot_frame(100, 0)});
    // A stick record hands the passes over to the stick. Button 5 is still down but does not jog;
    // the centred stick sends zero plots instead.
    axis_record(0, 0);
    EXPECT_EQ(passes(3), (std::vector<Frames>{{plot_frame(0, 0)}, {plot_frame(0, 0)}, {plot_frame(0, 0)}}));
    // Any button record hands control back, even one for a button without an action, and the held
    // button 5 jogs again.
    button_record(1, 1);
    EXPECT_EQ(passes(1)[0], Frames{plot_frame(100, 0)});
    EXPECT_EQ(machine().x(), 6200);
}

struct ByteCase {
    const char* name;
    short value;
    bool fires;
};
std::ostream& operator<<(std::ostream& os, const ByteCase& c) { return os << c.name; }

class JogButtonByte : public JogBench, public ::testing::WithParamInterface<ByteCase> {};

TEST_P(JogButtonByte, OnlyOneFires) {
    plug_pad();
    set_step(1000);
    button_record(5, GetParam().value);
    // A value that does not fire leaves the pass without any motion frame, not with a zero plot.
    const Frames expected = GetParam().fires ? Frames{plot_frame(100, 0)} : Frames{};
    EXPECT_EQ(passes(2), (std::vector<Frames>{expected, expected}));
}

// The value is cut to its low byte and fires when that is 1: 257 is 0x101 and fires, 256 leaves 0,
// and 32767 and -1 both leave 0xFF.
INSTANTIATE_TEST_SUITE_P(Values, JogButtonByte,
                         ::testing::Values(ByteCase{"One", 1, true}, ByteCase{"Zero", 0, false},
                                           ByteCase{"Two", 2, false}, ByteCase{"MinusOne", -1, false},
                                           ByteCase{"LowByteZero", 256, false}, ByteCase{"LowByteOne", 257, true},
                                           ByteCase{"Largest", 32767, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A held stick at the soft limits

struct LimitCase {
    const char* name;
    int start_x, start_y;
    short axis0, axis1;
    std::vector<std::pair<int, int>> plots;  // what goes out pass by pass
    int end_x, end_y;
};
std::ostream& operator<<(std::ostream& os, const LimitCase& c) { return os << c.name; }

class JogHeldStick : public JogBench, public ::testing::WithParamInterface<LimitCase> {};

// Step 500; each pass must send its plot, refused offsets going out as zero.
TEST_P(JogHeldStick, StopsAtTheSoftLimits) {
    const LimitCase& l = GetParam();
    plug_pad(in_mode(2, l.start_x, l.start_y, 1500));
    // Step 500. It is set before the records so that the first pass already uses it.
    c.axis[2] = 5000;
    axis_record(0, l.axis0);
    axis_record(1, l.axis1);
    for (size_t k = 0; k < l.plots.size(); ++k) {
        const PassResult p = pass();
        ASSERT_EQ(p.status, -1) << p.text;
        EXPECT_EQ(motions(p.frames), Frames{plot_frame(l.plots[k].first, l.plots[k].second)}) << "pass " << k;
        // The limits are inclusive, 1 to 11998 on X and 1 to 15998 on Y, and are checked after
        // every pass so that a brief overshoot cannot hide behind a correct end position.
        EXPECT_GE(machine().x(), 1);
        EXPECT_LE(machine().x(), 11998);
        EXPECT_GE(machine().y(), 1);
        EXPECT_LE(machine().y(), 15998);
    }
    EXPECT_EQ(machine().x(), l.end_x);
    EXPECT_EQ(machine().y(), l.end_y);
    // The position kept by the jog must match the machine's, so a refused step may not be counted
    // as travelled.
    EXPECT_EQ(c.X, l.end_x);
    EXPECT_EQ(c.Y, l.end_y);
    // The simulated machine counts moves beyond its range; zero shows that the jog held them back
    // before sending.
    EXPECT_EQ(machine().out_of_range_moves(), 0);
}

// A step that would cross a limit is dropped whole, not shortened: from X 11500 a step of 500
// would reach 12000, so X stays there while Y goes on by itself.
INSTANTIATE_TEST_SUITE_P(
    Corners, JogHeldStick,
    ::testing::Values(
        // the last accepted steps land exactly on 11998 and on 1
        LimitCase{"HighXLowY", 10998, 1001, 32767, 32767,
                  {{500, -500}, {500, -500}, {0, 0}, {0, 0}, {0, 0}}, 11998, 1},
        LimitCase{"LowXHighY", 1001, 14998, -32767, -32767,
                  {{-500, 500}, {-500, 500}, {0, 0}, {0, 0}, {0, 0}}, 1, 15998},
        // one axis stops while the other goes on
        LimitCase{"XStopsFirst", 11000, 8000, 32767, -32767,
                  {{500, 500}, {0, 500}, {0, 500}, {0, 500}}, 11500, 10000},
        LimitCase{"PastTheEdgeAtOnce", 11600, 400, 32767, 32767, {{0, 0}, {0, 0}, {0, 0}}, 11600, 400}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The machine stops answering mid-jog

struct FaultCase {
    const char* name;
    bool stick;           // else button 3 is held
    sim::Fault::Kind kind;
    int frame;            // counted from the failing pass's first frame
    UART_Fault fault;
    int frames_sent;      // in the failing pass, the unanswered one included
};
std::ostream& operator<<(std::ostream& os, const FaultCase& c) { return os << c.name; }

class JogMachineFault : public JogBench, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(JogMachineFault, EndsTheJogWithOneLine) {
    const FaultCase& f = GetParam();
    // Z 2500 leaves room for three growing steps of button 3. Even at step 0 they add up to 300 +
    // 600 + 900 = 1800 and end at 700, so the floor does not interfere with the fault.
    plug_pad(in_mode(2, 6000, 8000, 2500));
    c.axis[2] = 1000;
    if (f.stick)
        axis_record(0, 32767);
    else
        button_record(3, 1);
    // Two good passes come first, so the fault meets a jog that is under way.
    passes(2);
    // The simulator counts frames from its start, so the frame of the case is added to those
    // already taken.
    const int taken = machine().frames_taken();
    machine().inject({f.kind, taken + f.frame});
    const PassResult p = pass();

    EXPECT_EQ(p.status, EXIT_MACHINE_FAULT);
    EXPECT_EQ(UART_Link_Fault(), f.fault);
    EXPECT_EQ(static_cast<int>(p.frames.size()), f.frames_sent) << log().text();
    // Frames sent and frames taken differ: a silent machine has been sent the frame it never took,
    // while with CTS stuck low that frame is not sent at all.
    EXPECT_EQ(machine().frames_taken(), taken + f.frame);
    ASSERT_FALSE(p.text.empty());
    EXPECT_EQ(p.text.back(), '\n');
    const std::string body = p.text.substr(0, p.text.size() - 1);
    // If the text is a single line, rfind gives npos, and adding 1 wraps it to 0, so the whole
    // body is taken.
    const std::string line = body.substr(body.rfind('\n') + 1);
    // rfind with a start of 0 can match just at the beginning, so this checks that the line starts
    // with the fault's text.
    EXPECT_EQ(line.rfind(std::string("jorvane: stopped, ") + UART_Fault_Text(f.fault), 0), 0u) << p.text;
    // The first and the last match being the same proves that the message was written once.
    EXPECT_EQ(p.text.find("jorvane:"), p.text.rfind("jorvane:")) << p.text;
    EXPECT_EQ(p.text.find('\r'), std::string::npos) << "no status line after the failure: " << p.text;
}

// A Z move asks for no reply, so silence from frame 1 is noticed one frame later, at the mode
// query: three frames sent, one taken. With CTS stuck high the fourth frame still goes out, and
// the wait for the release after it fails.
INSTANTIATE_TEST_SUITE_P(
    Faults, JogMachineFault,
    ::testing::Values(
        // stick pass: mode query 0, position query 1, plot 2, mode query 3, ...
        FaultCase{"SilentAtTheFirstQuery", true, sim::Fault::Kind::Silent, 0, UART_FAULT_REPLY, 1},
        FaultCase{"SilentAfterThePlot", true, sim::Fault::Kind::Silent, 3, UART_FAULT_REPLY, 4},
        FaultCase{"SilentAtTheConfirmingQuery", true, sim::Fault::Kind::Silent, 5, UART_FAULT_REPLY, 6},
        FaultCase{"CtsStuckLowAfterThePlot", true, sim::Fault::Kind::CtsStuckLow, 3, UART_FAULT_READY, 3},
        // button 3: position query 0, Z move 1, mode query 2, position query 3, then the release
        FaultCase{"SilentAtTheZMove", false, sim::Fault::Kind::Silent, 1, UART_FAULT_REPLY, 3},
        FaultCase{"CtsStuckHighAfterTheZMove", false, sim::Fault::Kind::CtsStuckHigh, 4, UART_FAULT_RELEASE, 4}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
