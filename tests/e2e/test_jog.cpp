// The real jorvane jogging under the emulator: the device's report and status
// line, the stick's thresholds, the buttons, records held at open, the soft
// limits of a held stick, a release on a jittering stick, and the two ways a
// jog ends by itself: a joystick pulled out and a machine that goes silent.
// Each case is judged on the wire log and the console text.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "emu_run.h"

namespace {

const std::string kZeroPlot = "«PR␠000000,␠000000;{CR}{SUB}»";
const std::string kZeroZ = "«@ZD␠00000;{CR}»";

struct SentFrame {
    double at_us;
    std::string frame;
};

std::vector<SentFrame> sent(const e2e::EmuRun& run) {
    std::vector<SentFrame> out;
    for (size_t k = 0; k < run.wire.size(); ++k)
        if (run.wire[k].rfind("> ", 0) == 0) out.push_back({run.wire_at_us[k], run.wire[k].substr(2)});
    return out;
}

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

bool is_plot(const std::string& frame) { return starts_with(frame, "«PR"); }

// A relative plot that moves the tool.
bool is_motion(const std::string& frame) { return starts_with(frame, "«PR") && frame != kZeroPlot; }

// The relative Z moves: 11 bytes ending in {CR}, unlike the Z speed, which also begins «@ZD».
bool is_z_move(const std::string& frame) { return starts_with(frame, "«@ZD") && frame.find(".0") == std::string::npos; }

// Frames sent at or after `from_us` whose text passes `keep`.
template <class Keep>
std::vector<SentFrame> sent_where(const e2e::EmuRun& run, Keep keep, double from_us = -1) {
    std::vector<SentFrame> out;
    for (const SentFrame& f : sent(run))
        if (f.at_us >= from_us && keep(f.frame)) out.push_back(f);
    return out;
}

std::vector<std::string> texts(const std::vector<SentFrame>& frames) {
    std::vector<std::string> out;
    for (const SentFrame& f : frames) out.push_back(f.frame);
    return out;
}

// Every status line the program wrote, each with its closing carriage return.
std::vector<std::string> status_lines(const std::string& console) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t k = 0; k < console.size(); ++k) {
        if (console[k] == '\n') start = k + 1;
        if (console[k] != '\r') continue;
        const std::string piece = console.substr(start, k + 1 - start);
        if (starts_with(piece, "X: ")) out.push_back(piece);
        start = k + 1;
    }
    return out;
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::string last_line(const e2e::EmuRun& run) {
    const std::vector<std::string> lines = run.console_lines();
    return lines.empty() ? "" : lines.back();
}

std::string machine_at(int x, int y, int z) {
    return "X " + std::to_string(x) + "  Y " + std::to_string(y) + "  Z " + std::to_string(z) + ", mode 2 (HPGL line)";
}

// A table's row run on each binary in turn, as its own test: "native_4_axes_6_buttons".
template <class Row>
class EmulatedRow : public ::testing::TestWithParam<std::tuple<e2e::Binary, Row>> {
protected:
    void SetUp() override {
        if (binary().path.empty())
            GTEST_SKIP() << "no " << binary().name << " jorvane: configure with -DJORVANE_I386_BINARY=PATH to run these rows";
    }
    const e2e::Binary& binary() const { return std::get<0>(this->GetParam()); }
    const Row& row() const { return std::get<1>(this->GetParam()); }
    e2e::EmuRun run(const std::string& script, const std::vector<std::string>& options = {}) {
        return e2e::run_emulated(binary().path, script, options);
    }
};

template <class Param>
std::string row_test_name(const ::testing::TestParamInfo<Param>& info) {
    std::string name = std::get<0>(info.param).name;
    const std::string row = std::get<1>(info.param).name;
    bool gap = true;
    for (size_t k = 0; k < row.size(); ++k) {
        const bool word_start = k == 0 || row[k - 1] == ' ';
        if (std::isalnum(static_cast<unsigned char>(row[k]))) {
            if (gap) name += '_';
            name += row[k];
            gap = false;
        } else if (word_start && (row[k] == '-' || row[k] == '+')) {  // -2052 and 2052 are two rows
            name += row[k] == '-' ? "_minus" : "_plus";
        } else {
            gap = true;
        }
    }
    return name;
}

// Runs every TEST_P of `suite` (an EmulatedRow) for each row of `rows` on each binary.
#define E2E_FOR_EACH_BINARY_AND_ROW(suite, rows)                                                                   \
    INSTANTIATE_TEST_SUITE_P(Binaries, suite,                                                                       \
                             ::testing::Combine(::testing::ValuesIn(e2e::jorvane_binaries()), ::testing::ValuesIn(rows)), \
                             row_test_name<suite::ParamType>)

// ---------------------------------------------------------------------------

struct DeviceCase {
    const char* name;
    int axes, buttons;
    const char* script;
    const char* report;       // from "Joystick detected" to the prompt
    const char* status_line;  // the last one written, exactly
};
std::ostream& operator<<(std::ostream& os, const DeviceCase& c) { return os << c.name; }

const DeviceCase kDevices[] = {
    {"4 axes, 6 buttons: Z and R fields",
     4, 6,
     "at 0 axis 0 1234\nat 0 axis 1 -999\nat 0 axis 2 32767\nat 0 axis 3 -32767\nat 0.1 button 0 1\nend at 0.3\n",
     "Joystick detected: Bench Pad\n\t4 axis\n\t6 buttons\n\n",
     "X:   -999  Y:   1234  Z:  32767  R: -32767  B0: 1  B1: 0  B2: 0  B3: 0  B4: 0  B5: 0    \r"},
    {"5 axes: axis 4 is stored, never shown",
     5, 2,
     "at 0 axis 3 7\nat 0 axis 4 555\nat 0.1 button 1 1\nend at 0.3\n",
     "Joystick detected: Bench Pad\n\t5 axis\n\t2 buttons\n\n",
     "X:      0  Y:      0  Z:      0  R:      7  B0: 0  B1: 1    \r"},
    {"3 axes, no buttons: Z without R, nothing after the axes",
     3, 0,
     "at 0 axis 2 -32767\nend at 0.3\n",
     "Joystick detected: Bench Pad\n\t3 axis\n\t0 buttons\n\n",
     "X:      0  Y:      0  Z: -32767    \r"},
};

class JogDevice : public EmulatedRow<DeviceCase> {};

TEST_P(JogDevice, ReportAndStatusLineShowTheAxesTheDeviceHas) {
    const std::string prompt = "                          Press [ENTER] to continue...";
    const DeviceCase& c = row();
    const e2e::EmuRun run = this->run(
        c.script, {"--axes", std::to_string(c.axes), "--buttons", std::to_string(c.buttons), "--name", "Bench Pad"});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0) << run.summary;
    EXPECT_NE(run.console.find(std::string("\n") + c.report + prompt), std::string::npos) << run.console.substr(0, 2000);
    const std::vector<std::string> lines = status_lines(run.console);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.status_line);
}

E2E_FOR_EACH_BINARY_AND_ROW(JogDevice, kDevices);

// ---------------------------------------------------------------------------

// The machine starts at X 6000, Y 8000, so a step either way stays in range.
struct StickCase {
    const char* name;
    const char* push;        // the record at 0.1 s
    const char* plot;        // every plot after the push, or the zero plot
    const char* factors;     // the direction factors the console shows
    const char* shown;       // the pushed axis in the status line
    int dx, dy;              // the tool's move per plot
};
std::ostream& operator<<(std::ostream& os, const StickCase& c) { return os << c.name; }

const StickCase kSticks[] = {
    {"axis 0 at 2052: no X motion", "axis 0 2052", "«PR␠000000,␠000000;{CR}{SUB}»", "X:0   Position envoyéeY:0", "Y:   2052", 0, 0},
    {"axis 0 at 2053: +step in X", "axis 0 2053", "«PR␠000100,␠000000;{CR}{SUB}»", "X:1   Position envoyéeY:0", "Y:   2053", 100, 0},
    {"axis 0 at -2052: no X motion", "axis 0 -2052", "«PR␠000000,␠000000;{CR}{SUB}»", "X:0   Position envoyéeY:0", "Y:  -2052", 0, 0},
    {"axis 0 at -2053: -step in X", "axis 0 -2053", "«PR␠-00100,␠000000;{CR}{SUB}»", "X:-1   Position envoyéeY:0", "Y:  -2053", -100, 0},
    {"axis 1 at 3002: no Y motion", "axis 1 3002", "«PR␠000000,␠000000;{CR}{SUB}»", "X:0   Position envoyéeY:0", "X:   3002", 0, 0},
    {"axis 1 at 3003: -step in Y", "axis 1 3003", "«PR␠000000,␠-00100;{CR}{SUB}»", "X:0   Position envoyéeY:-1", "X:   3003", 0, -100},
    {"axis 1 at -3002: no Y motion", "axis 1 -3002", "«PR␠000000,␠000000;{CR}{SUB}»", "X:0   Position envoyéeY:0", "X:  -3002", 0, 0},
    {"axis 1 at -3003: +step in Y", "axis 1 -3003", "«PR␠000000,␠000100;{CR}{SUB}»", "X:0   Position envoyéeY:1", "X:  -3003", 0, 100},
    {"both past their thresholds: one plot moves X and Y", "axis 0 2053\nat 0.1 axis 1 3003",
     "«PR␠000100,␠-00100;{CR}{SUB}»", "X:1   Position envoyéeY:-1", "X:   3003  Y:   2053", 100, -100},
};

class JogStick : public EmulatedRow<StickCase> {};

TEST_P(JogStick, ThresholdsOnBothAxesInBothDirections) {
    const StickCase& c = row();
    // Axis 2 at 1000: a step of 100.
    const e2e::EmuRun run = this->run(std::string("at 0 axis 2 1000\nat 0.1 ") + c.push + "\nend at 0.45\n",
                                      {"--position", "6000,8000,0"});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0) << run.summary;
    for (const SentFrame& f : sent_where(run, is_plot)) {
        if (f.at_us < 100000) {
            EXPECT_EQ(f.frame, kZeroPlot) << "a plot before the push, at " << f.at_us << " us";
        }
    }
    const auto after = sent_where(run, is_plot, 100000);
    ASSERT_GE(after.size(), 3u) << "the held stick did not go on jogging";
    // The pass under way at the push may still send the plot of the stick at rest; every later one is the push's.
    for (size_t k = 1; k < after.size(); ++k) EXPECT_EQ(after[k].frame, c.plot) << "plot " << k << " after the push";
    const int moves = static_cast<int>(sent_where(run, is_motion).size());
    if (c.dx == 0 && c.dy == 0) {
        EXPECT_EQ(moves, 0);
    }
    EXPECT_EQ(run.summary_field("machine at"), machine_at(6000 + c.dx * moves, 8000 + c.dy * moves, 0));
    EXPECT_NE(run.console.find(std::string("Position envoyée ") + c.factors + " \n\n"), std::string::npos);
    const std::vector<std::string> lines = status_lines(run.console);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(c.shown), std::string::npos) << lines.back();
}

E2E_FOR_EACH_BINARY_AND_ROW(JogStick, kSticks);

// ---------------------------------------------------------------------------

// Both Z buttons take 300 off PosZ in every pass, and the step on top (button
// 3 adds it, button 4 takes it off); PosZ goes on accumulating after the
// machine refuses the step, which then goes out as zero.
struct ZCase {
    const char* name;
    int button;
    int step_axis;  // axis 2: the step is a tenth of it
    int z_from;
    std::vector<std::string> moves;  // the first Z move frames; every later one is the zero step
    int z_to;
    int oks;  // negative steps taken, each announced "ok"
};
std::ostream& operator<<(std::ostream& os, const ZCase& c) { return os << c.name; }

const ZCase kZButtons[] = {
    {"button 3, step 0: -300, -600, -900, then the floor", 3, 0, 2998,
     {"«@ZD␠-0300;{CR}»", "«@ZD␠-0600;{CR}»", "«@ZD␠-0900;{CR}»", kZeroZ, kZeroZ}, 1198, 3},
    {"button 4, step 0: the same as button 3", 4, 0, 2998,
     {"«@ZD␠-0300;{CR}»", "«@ZD␠-0600;{CR}»", "«@ZD␠-0900;{CR}»", kZeroZ, kZeroZ}, 1198, 3},
    {"button 4, step 100: -400, -800, -1200, then the floor", 4, 1000, 2998,
     {"«@ZD␠-0400;{CR}»", "«@ZD␠-0800;{CR}»", "«@ZD␠-1200;{CR}»", kZeroZ, kZeroZ}, 598, 3},
    {"button 3, step 500: +200, +400, +600, +800, then the ceiling", 3, 5000, 0,
     {"«@ZD␠00200;{CR}»", "«@ZD␠00400;{CR}»", "«@ZD␠00600;{CR}»", "«@ZD␠00800;{CR}»", kZeroZ, kZeroZ}, 2000, 0},
    {"button 3, step 300: PosZ stays where it was", 3, 3000, 1500, {kZeroZ, kZeroZ, kZeroZ, kZeroZ}, 1500, 0},
};

class JogZButtons : public EmulatedRow<ZCase> {};

TEST_P(JogZButtons, HandTheMoveAnAccumulatingPosZ) {
    const ZCase& c = row();
    const std::string script = "at 0 axis 2 " + std::to_string(c.step_axis) + "\nat 0.05 button " +
                               std::to_string(c.button) + " 1\nend at 1.0\n";
    const e2e::EmuRun run = this->run(script, {"--position", "6000,8000," + std::to_string(c.z_from)});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0) << run.summary;
    const std::vector<std::string> moves = texts(sent_where(run, is_z_move));
    ASSERT_GE(moves.size(), c.moves.size()) << "the held button did not go on moving Z";
    for (size_t k = 0; k < moves.size(); ++k)
        EXPECT_EQ(moves[k], k < c.moves.size() ? c.moves[k] : kZeroZ) << "Z move " << k;
    EXPECT_EQ(run.summary_field("machine at"), machine_at(6000, 8000, c.z_to));
    EXPECT_EQ(run.summary_field("out of range"), "0");
    EXPECT_EQ(count_of(run.console, "ok\n"), c.oks);
    EXPECT_TRUE(sent_where(run, is_motion).empty()) << "a Z button moved X or Y";
}

struct AxisButtonCase {
    const char* name;
    int button;
    const char* plot;
    int dx, dy;
};
std::ostream& operator<<(std::ostream& os, const AxisButtonCase& c) { return os << c.name; }

const AxisButtonCase kAxisButtons[] = {
    {"button 5: +step in X", 5, "«PR␠000100,␠000000;{CR}{SUB}»", 100, 0},
    {"button 6: -step in X", 6, "«PR␠-00100,␠000000;{CR}{SUB}»", -100, 0},
    {"button 10: +step in Y", 10, "«PR␠000000,␠000100;{CR}{SUB}»", 0, 100},
    {"button 9: -step in Y", 9, "«PR␠000000,␠-00100;{CR}{SUB}»", 0, -100},
};

E2E_FOR_EACH_BINARY_AND_ROW(JogZButtons, kZButtons);

class JogAxisButtons : public EmulatedRow<AxisButtonCase> {};

TEST_P(JogAxisButtons, JogOneAxisByTheStepWhileHeld) {
    const AxisButtonCase& c = row();
    const e2e::EmuRun run = this->run("at 0 axis 2 1000\nat 0.1 button " + std::to_string(c.button) + " 1\nend at 0.4\n",
                                      {"--position", "6000,8000,0"});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0) << run.summary;
    const auto moving = sent_where(run, is_motion);
    ASSERT_GE(moving.size(), 2u) << "the held button did not go on jogging";
    EXPECT_GE(moving.front().at_us, 100000.0);
    // From the first jog on, every plot is the button's: the stick's zero plots have stopped.
    const auto plots = sent_where(run, is_plot, moving.front().at_us);
    for (const SentFrame& f : plots) EXPECT_EQ(f.frame, c.plot) << "at " << f.at_us << " us";
    const int n = static_cast<int>(moving.size());
    EXPECT_EQ(run.summary_field("machine at"), machine_at(6000 + c.dx * n, 8000 + c.dy * n, 0));
}

E2E_FOR_EACH_BINARY_AND_ROW(JogAxisButtons, kAxisButtons);

class JogButtons : public e2e::EmulatedJorvane {};

TEST_P(JogButtons, Button7MovesToTheOriginAtSpeed60ThenInitialisesTheAxes) {
    // Released while its sequence runs: exactly one sequence goes out.
    const e2e::EmuRun run = this->run("at 0.1 button 7 1\nat 0.12 button 7 0\nend at 1.0\n", {"--position", "3000,4000,500"});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0) << run.summary;
    const std::vector<std::string> frames = run.frames();
    size_t speed = 0;
    while (speed < frames.size() && frames[speed] != "> «VS␠60.0;{CR}{SUB}»") ++speed;
    ASSERT_LT(speed, frames.size()) << "no speed frame";
    const std::vector<std::string> sequence(frames.begin() + speed, frames.end());
    const std::vector<std::string> expected = {
        "> «VS␠60.0;{CR}{SUB}»",
        "> «{ESC}MD:{CR}{SUB}»",
        "< «{ESC}MD:2{CR}{SUB}»",
        "> «OC;{CR}{SUB}»",
        "< «X:␠003000;Y:␠004000;Z:␠000500;{CR}{SUB}»",
        "> «PA␠000000,␠000000;{CR}{SUB}»",
        "> «{ESC}MD:{CR}{SUB}»",
        "< «{ESC}MD:2{CR}{SUB}»",
        "> «@OC;{CR}{SUB}»",
        "< «X:␠000000;Y:␠000000;Z:␠000500;{CR}{SUB}»",
        "> «@HM;{CR}{SUB}»",
    };
    EXPECT_EQ(sequence, expected);
    // Before it only the stick at rest, whose passes plot nothing.
    for (const SentFrame& f : sent_where(run, is_plot))
        EXPECT_EQ(f.frame, kZeroPlot) << "at " << f.at_us << " us";
    // The initialisation homes all three axes.
    EXPECT_EQ(run.summary_field("machine at"), machine_at(0, 0, 0));
}

E2E_FOR_EACH_BINARY(JogButtons);

// ---------------------------------------------------------------------------

class JogStartup : public e2e::EmulatedJorvane {};

TEST_P(JogStartup, AStickHeldAtOpenArrivesAsStartUpRecordsAndJogs) {
    const e2e::EmuRun run = this->run("at 0 axis 2 1000\nat 0 axis 0 32767\nend at 0.4\n", {"--position", "6000,8000,0"});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0) << run.summary;
    const std::vector<std::string> out = run.frames_out();
    const std::vector<std::string> first = {"«OC;{CR}{SUB}»", "«{ESC}MD:{CR}{SUB}»", "«{ESC}LM:{CR}{SUB}»", "«OC;{CR}{SUB}»",
                                            "«PR␠000100,␠000000;{CR}{SUB}»"};
    ASSERT_GE(out.size(), first.size());
    EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + first.size()), first);
    const auto plots = sent_where(run, is_plot);
    ASSERT_GE(plots.size(), 2u);
    for (const SentFrame& f : plots) EXPECT_EQ(f.frame, "«PR␠000100,␠000000;{CR}{SUB}»") << "at " << f.at_us << " us";
}

TEST_P(JogStartup, AButtonHeldAtOpenActsInEachPassUntilTheAxisRecordsCome) {
    // The device gives its start-up records buttons first, then axes. Button
    // 3's record and the eight after it are button passes, each a Z move with
    // no step set yet; the axis records then take over, and their passes plot.
    const e2e::EmuRun run = this->run("at 0 button 3 1\nend at 0.8\n", {"--position", "6000,8000,2998"});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0) << run.summary;
    const auto moves = sent_where(run, is_z_move);
    const std::vector<std::string> expected = {"«@ZD␠-0300;{CR}»", "«@ZD␠-0600;{CR}»", "«@ZD␠-0900;{CR}»", kZeroZ, kZeroZ,
                                               kZeroZ, kZeroZ, kZeroZ, kZeroZ};
    EXPECT_EQ(texts(moves), expected);
    ASSERT_FALSE(moves.empty());
    EXPECT_FALSE(sent_where(run, [](const std::string& f) { return f == kZeroPlot; }, moves.back().at_us).empty())
        << "no axis pass after the button passes";
    EXPECT_EQ(run.summary_field("machine at"), machine_at(6000, 8000, 1198));
}

E2E_FOR_EACH_BINARY(JogStartup);

// ---------------------------------------------------------------------------

// A stick held from the start with a step of 1000 (axis 2 at 10000).
struct LimitCase {
    const char* name;
    const char* from;   // --position
    const char* stick;  // the held records
    std::vector<std::string> moves;  // the plots that move the tool; every later one is the zero plot
    int x_to, y_to;
};
std::ostream& operator<<(std::ostream& os, const LimitCase& c) { return os << c.name; }

const LimitCase kLimits[] = {
    {"+X stops at 11998", "9998,8000,0", "at 0 axis 0 32767\n",
     {"«PR␠001000,␠000000;{CR}{SUB}»", "«PR␠001000,␠000000;{CR}{SUB}»"}, 11998, 8000},
    {"-X stops at 1", "2001,8000,0", "at 0 axis 0 -32767\n",
     {"«PR␠-01000,␠000000;{CR}{SUB}»", "«PR␠-01000,␠000000;{CR}{SUB}»"}, 1, 8000},
    {"+Y stops at 15998", "6000,13998,0", "at 0 axis 1 -32767\n",
     {"«PR␠000000,␠001000;{CR}{SUB}»", "«PR␠000000,␠001000;{CR}{SUB}»"}, 6000, 15998},
    {"-Y stops at 1", "6000,2001,0", "at 0 axis 1 32767\n",
     {"«PR␠000000,␠-01000;{CR}{SUB}»", "«PR␠000000,␠-01000;{CR}{SUB}»"}, 6000, 1},
    {"+X: a step onto 11999 is refused", "9999,8000,0", "at 0 axis 0 32767\n", {"«PR␠001000,␠000000;{CR}{SUB}»"}, 10999, 8000},
    {"-X: a step onto 0 is refused", "2000,8000,0", "at 0 axis 0 -32767\n", {"«PR␠-01000,␠000000;{CR}{SUB}»"}, 1000, 8000},
    {"+Y: a step onto 15999 is refused", "6000,13999,0", "at 0 axis 1 -32767\n", {"«PR␠000000,␠001000;{CR}{SUB}»"}, 6000, 14999},
    {"-Y: a step onto 0 is refused", "6000,2000,0", "at 0 axis 1 32767\n", {"«PR␠000000,␠-01000;{CR}{SUB}»"}, 6000, 1000},
    {"diagonal: X refused while Y goes on", "10998,13998,0", "at 0 axis 0 32767\nat 0 axis 1 -32767\n",
     {"«PR␠001000,␠001000;{CR}{SUB}»", "«PR␠000000,␠001000;{CR}{SUB}»"}, 11998, 15998},
};

class JogLimits : public EmulatedRow<LimitCase> {};

TEST_P(JogLimits, AHeldStickStopsAtTheSoftLimitAndGoesOnPlottingZero) {
    const LimitCase& c = row();
    const e2e::EmuRun run = this->run(std::string("at 0 axis 2 10000\n") + c.stick + "end at 0.9\n", {"--position", c.from});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0) << run.summary;
    const std::vector<std::string> plots = texts(sent_where(run, is_plot));
    ASSERT_GE(plots.size(), c.moves.size() + 2) << "the plots stopped coming at the limit";
    for (size_t k = 0; k < plots.size(); ++k)
        EXPECT_EQ(plots[k], k < c.moves.size() ? c.moves[k] : kZeroPlot) << "plot " << k;
    EXPECT_EQ(run.summary_field("machine at"), machine_at(c.x_to, c.y_to, 0));
    EXPECT_EQ(run.summary_field("out of range"), "0");
}

E2E_FOR_EACH_BINARY_AND_ROW(JogLimits, kLimits);

// ---------------------------------------------------------------------------

// A real stick reports its axes continuously, each report a little off, so
// records keep coming after the release; they must not hold back the release.
struct ReleaseCase {
    const char* name;
    int jitter;
    double release_s;  // the script's release; the device reports it at its next report
};
std::ostream& operator<<(std::ostream& os, const ReleaseCase& c) { return os << c.name; }

const ReleaseCase kReleases[] = {
    {"jitter 40", 40, 0.403},
    {"jitter 400, released later in a pass", 400, 0.431},
    {"jitter 1500, just under the X threshold", 1500, 0.459},
};

constexpr double kReportPeriodS = 1.0 / 125;

class JogRelease : public EmulatedRow<ReleaseCase> {};

TEST_P(JogRelease, AJitteringStickStopsWithinOnePassOfTheRelease) {
    const ReleaseCase& c = row();
    const std::string script =
        "at 0 axis 2 500\nat 0 axis 0 32767\nat " + std::to_string(c.release_s) + " axis 0 0\nend at 0.8\n";
    const e2e::EmuRun run =
        this->run(script, {"--rate", "125", "--jitter", std::to_string(c.jitter), "--position", "6000,8000,0"});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0) << run.summary;
    const double release_us = std::ceil(c.release_s / kReportPeriodS) * kReportPeriodS * 1e6;
    const auto moving = sent_where(run, is_motion);
    const auto late = sent_where(run, is_motion, release_us);
    EXPECT_GE(moving.size() - late.size(), 2u) << "the held stick did not jog before the release";
    // The pass under way at the release has read the stick before it: its plot may still move.
    EXPECT_LE(late.size(), 1u) << "motion " << (late.empty() ? 0 : late.back().at_us - release_us)
                               << " us after the release";
    EXPECT_GE(sent_where(run, [](const std::string& f) { return f == kZeroPlot; }, release_us).size(), 3u)
        << "the loop did not go on after the release";
    EXPECT_NE(run.summary_field("joystick").find(" 0 overflows"), std::string::npos) << run.summary_field("joystick");
}

E2E_FOR_EACH_BINARY_AND_ROW(JogRelease, kReleases);

// ---------------------------------------------------------------------------

struct UnplugCase {
    const char* name;
    double at_s;
    bool by_option;  // --unplug-at, else an "unplug" line in the script
};
std::ostream& operator<<(std::ostream& os, const UnplugCase& c) { return os << c.name; }

// Passes of the held stick around these times: a plot at 0.174 s and the
// machine's move until 0.199 s; mode, position and confirmation queries until
// 0.224 s; the next pass reads the stick, queries, and plots at 0.244 s.
const UnplugCase kUnplugs[] = {
    {"unplug-at option, during the machine's move", 0.190, true},
    {"unplug-at option, during the confirmation query", 0.215, true},
    {"script line, after the pass read the stick, before its plot", 0.230, false},
    {"script line, during the position query before a plot", 0.2355, false},
};

class JogUnplug : public EmulatedRow<UnplugCase> {};

TEST_P(JogUnplug, StopsTheProgramBeforeAnotherPass) {
    const UnplugCase& c = row();
    const std::string at = std::to_string(c.at_s);
    std::string script = "at 0 axis 2 1000\nat 0 axis 0 32767\n";
    if (!c.by_option) script += "at " + at + " unplug\n";
    script += "end at 2\n";
    std::vector<std::string> options = {"--position", "6000,8000,0"};
    if (c.by_option) options.insert(options.end(), {"--unplug-at", at});
    const e2e::EmuRun run = this->run(script, options);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 1) << run.summary;
    EXPECT_EQ(last_line(run), "jorvane: joystick lost (No such device); no further motion sent, reconnect it and restart");
    const double unplug_us = c.at_s * 1e6;
    EXPECT_GE(sent_where(run, is_motion).size(), 2u) << "no jog before the removal";
    // Every pass plots once; the plot of the pass that read the stick before the removal may still go out.
    const auto plots = sent_where(run, is_plot, unplug_us);
    EXPECT_LE(plots.size(), 1u) << "a pass began after the removal";
    EXPECT_LT(std::stod(run.summary_field("time")), c.at_s + 0.15) << run.summary;
}

E2E_FOR_EACH_BINARY_AND_ROW(JogUnplug, kUnplugs);

struct SilentCase {
    const char* name;
    const char* script;
    int silent_from;  // the first frame the machine neither takes nor answers
    size_t frames_sent;
    const char* what;
    double limit_s;  // the wait that gives up
};
std::ostream& operator<<(std::ostream& os, const SilentCase& c) { return os << c.name; }

const char* const kHeldStick = "at 0 axis 2 1000\nat 0 axis 0 32767\nend at 4\n";
const char* const kNoReply = "the machine's reply never arrived in full";

// Frames of the held stick: 0 the start-up query; 1-7 the first pass (mode
// query, line mode, query, plot, mode query, query, confirmation); 8-13 the second.
const SilentCase kSilences[] = {
    {"a mode query mid-jog", kHeldStick, 8, 9, kNoReply, 1.0},
    {"the position query before a plot", kHeldStick, 9, 10, kNoReply, 1.0},
    {"a plot: the mode query after it goes unanswered", kHeldStick, 10, 12, kNoReply, 1.0},
    {"a confirmation query", kHeldStick, 13, 14, kNoReply, 1.0},
    {"button 7's speed: CTS never drops", "at 0 button 7 1\nend at 4\n", 1, 2,
     "the machine never dropped CTS after a command", 2.0},
    {"a Z move: the mode query after it goes unanswered", "at 0 button 3 1\nend at 4\n", 2, 4, kNoReply, 1.0},
};

class JogSilentMachine : public EmulatedRow<SilentCase> {};

TEST_P(JogSilentMachine, StopsTheLinkWithOneLine) {
    const SilentCase& c = row();
    const e2e::EmuRun run = this->run(c.script, {"--fault", "silent@" + std::to_string(c.silent_from)});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 2) << run.summary;
    EXPECT_EQ(last_line(run), std::string("jorvane: stopped, ") + c.what +
                                  " (serial port 0x3F8); check that the machine is on and cabled, then restart");
    const auto frames = sent(run);
    EXPECT_EQ(frames.size(), c.frames_sent) << "frames after the machine went silent";
    ASSERT_FALSE(frames.empty());
    const double waited_s = std::stod(run.summary_field("time")) - frames.back().at_us / 1e6;
    EXPECT_LT(waited_s, c.limit_s + 0.1) << "the wait for the machine was not bounded";
}

E2E_FOR_EACH_BINARY_AND_ROW(JogSilentMachine, kSilences);

}  // namespace
