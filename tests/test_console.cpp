// The console's loop pass: how records are stored and dispatched, the status
// line, what a pass with nothing pending does, catching up on queued stick
// records, and a joystick that goes away.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "jog_bench.h"

namespace {

// The parts of a js_event that the cases set; its time stamp stays 0.
struct Record {
    unsigned char type;
    unsigned char number;
    short value;
};

// ---------------------------------------------------------------------------
// Status line

struct StatusCase {
    const char* name;
    int axes, buttons;
    std::vector<Record> records;  // stored as the loop stores them
    // Ends in a carriage return and no line feed, so that the next status line overwrites this one
    // on the terminal.
    std::string line;
};
std::ostream& operator<<(std::ostream& os, const StatusCase& c) { return os << c.name; }

class ConsoleStatusLine : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ConsoleStatusLine, ShowsTheStoredValues) {
    const StatusCase& s = GetParam();
    // At least one element, so that data() points at real storage even for a device without axes
    // or buttons; the counts in the Console still say 0. The Console borrows these arrays, so they
    // are declared before it and outlive it.
    std::vector<int> axis(std::max(s.axes, 1), 0);
    std::vector<signed char> button(std::max(s.buttons, 1), 0);
    Console c;
    c.num_of_axis = s.axes;
    c.num_of_buttons = s.buttons;
    c.axis = axis.data();
    c.button = button.data();
    // Records go straight into Store_Record, with no device and no loop pass, so the test covers
    // storing and formatting alone.
    for (const Record& r : s.records) {
        js_event event{};
        event.type = r.type;
        event.number = r.number;
        event.value = r.value;
        Store_Record(c, event);
    }
    testing::internal::CaptureStdout();
    Write_Status_Line(c);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), s.line);
}

// Each axis value is right-aligned in six characters, so -32768 just fits. Button values go
// through a signed char: 255 is 0xFF and shows as -1, 257 is 0x101 and shows as 1, 256 is 0x100
// and shows as 0.
INSTANTIATE_TEST_SUITE_P(
    Devices, ConsoleStatusLine,
    ::testing::Values(
        // axis 1 under X, axis 0 under Y
        StatusCase{"TwoAxesTwelveButtons", 2, 12,
                   {{JS_EVENT_AXIS, 0, -5}, {JS_EVENT_AXIS, 1, 7}, {JS_EVENT_BUTTON, 3, 1}, {JS_EVENT_BUTTON, 11, 1}},
                   "X:      7  Y:     -5  B0: 0  B1: 0  B2: 0  B3: 1  B4: 0  B5: 0  B6: 0  B7: 0  B8: 0  B9: 0  "
                   "B10: 0  B11: 1    \r"},
        StatusCase{"ThreeAxesShowZ", 3, 1, {{JS_EVENT_AXIS, 0, 1}, {JS_EVENT_AXIS, 1, 2}, {JS_EVENT_AXIS, 2, 3}},
                   "X:      2  Y:      1  Z:      3  B0: 0    \r"},
        StatusCase{"FourAxesShowZAndR", 4, 1, {{JS_EVENT_AXIS, 2, -300}, {JS_EVENT_AXIS, 3, 400}},
                   "X:      0  Y:      0  Z:   -300  R:    400  B0: 0    \r"},
        StatusCase{"AxesFromFourOnAreNotShown", 6, 0, {{JS_EVENT_AXIS, 3, 40}, {JS_EVENT_AXIS, 4, 50}, {JS_EVENT_AXIS, 5, 60}},
                   "X:      0  Y:      0  Z:      0  R:     40    \r"},
        StatusCase{"NoButtons", 2, 0, {{JS_EVENT_AXIS, 1, 12}}, "X:     12  Y:      0    \r"},
        StatusCase{"NoAxesStillShowsXAndY", 0, 2, {{JS_EVENT_BUTTON, 1, 1}}, "X:      0  Y:      0  B0: 0  B1: 1    \r"},
        // each extreme fills the six-character field exactly
        StatusCase{"Extremes", 4, 0,
                   {{JS_EVENT_AXIS, 0, 32767}, {JS_EVENT_AXIS, 1, -32768}, {JS_EVENT_AXIS, 2, -32767}, {JS_EVENT_AXIS, 3, 0}},
                   "X: -32768  Y:  32767  Z: -32767  R:      0    \r"},
        // only the low byte of a button value is kept, read as signed
        StatusCase{"ButtonLowByteSigned", 2, 3,
                   {{JS_EVENT_BUTTON, 0, 255}, {JS_EVENT_BUTTON, 1, 257}, {JS_EVENT_BUTTON, 2, 256}},
                   "X:      0  Y:      0  B0: -1  B1: 1  B2: 0    \r"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Storing records

class ConsoleStoring : public ::testing::Test {
protected:
    // Six axes and four buttons make 5 and 3 the highest valid numbers. Both arrays have exactly
    // these sizes, so 6 and 4 are the first numbers past their ends.
    void SetUp() override {
        c.num_of_axis = 6;
        c.num_of_buttons = 4;
        c.axis = axis;
        c.button = button;
    }
    // Hands back what Store_Record returns, which is the record's type with the start-up flag
    // removed.
    int store(unsigned char type, unsigned char number, short value) {
        js_event event{};
        event.type = type;
        event.number = number;
        event.value = value;
        return Store_Record(c, event);
    }
    int axis[6] = {};
    signed char button[4] = {};
    Console c;
};

// The status line stops at axis 3, but storing does not: the last axis of the device keeps its
// value and can be read back.
TEST_F(ConsoleStoring, AxesFromFourOnAreStored) {
    EXPECT_EQ(store(JS_EVENT_AXIS, 5, -1234), JS_EVENT_AXIS);
    EXPECT_EQ(axis[5], -1234);
    EXPECT_EQ(Axis_Value(c, 5), -1234);
}

TEST_F(ConsoleStoring, StartUpFlagIsClearedFromTheType) {
    // JS_EVENT_INIT is 0x80, so the type goes in as 0x82 and comes back as 0x02; the button below
    // goes in as 0x81 and comes back as 0x01.
    EXPECT_EQ(store(JS_EVENT_AXIS | JS_EVENT_INIT, 1, -32768), JS_EVENT_AXIS);
    EXPECT_EQ(axis[1], -32768);
    EXPECT_EQ(store(JS_EVENT_BUTTON | JS_EVENT_INIT, 2, 1), JS_EVENT_BUTTON);
    EXPECT_EQ(button[2], 1);
}

TEST_F(ConsoleStoring, UnknownTypeStoresNothing) {
    // With the flag cleared, 0x83 becomes 0x03 and 0xFF becomes 0x7F, neither of which is an axis
    // or a button. Record_Valid still accepts them: it turns down numbers that the device lacks,
    // not types it does not know.
    for (unsigned char type : {0x00, 0x03, 0x83, 0x7F, 0xFF}) {
        EXPECT_EQ(store(type, 1, 99), type & 0x7F) << int(type);
        EXPECT_TRUE(Record_Valid(c, js_event{0, 99, type, 1})) << int(type);
    }
    // Number 1 exists in both arrays, so a value stored by mistake would show up here.
    for (int v : axis) EXPECT_EQ(v, 0);
    for (signed char v : button) EXPECT_EQ(v, 0);
}

// Two guards are covered: Record_Valid refuses a number past the end, and Axis_Value and
// Button_Value give 0 for one instead of reading beyond the arrays. The start-up flag makes no
// difference to the button limit.
TEST_F(ConsoleStoring, NumbersTheDeviceLacksAreInvalidAndReadAsZero) {
    EXPECT_TRUE(Record_Valid(c, js_event{0, 1, JS_EVENT_AXIS, 5}));
    EXPECT_FALSE(Record_Valid(c, js_event{0, 1, JS_EVENT_AXIS, 6}));
    EXPECT_TRUE(Record_Valid(c, js_event{0, 1, JS_EVENT_BUTTON | JS_EVENT_INIT, 3}));
    EXPECT_FALSE(Record_Valid(c, js_event{0, 1, JS_EVENT_BUTTON | JS_EVENT_INIT, 4}));
    EXPECT_FALSE(Record_Valid(c, js_event{0, 1, JS_EVENT_BUTTON, 255}));
    store(JS_EVENT_AXIS, 6, 777);
    store(JS_EVENT_BUTTON, 4, 1);
    EXPECT_EQ(Axis_Value(c, 6), 0);
    EXPECT_EQ(Button_Value(c, 4), 0);
    EXPECT_EQ(Button_Value(c, 10), 0);
}

// ---------------------------------------------------------------------------
// Passes

class ConsolePass : public JogBench {};

// Button 5 jogs X by the step, so a pass that handles it shows on the line.
TEST_F(ConsolePass, WithNothingPendingHandlesTheLastRecordAgain) {
    // One record and three passes: the first pass reads it, the other two find nothing new and jog
    // again. A step axis at 1000 gives moves of 100, so X goes from 6000 to 6300.
    plug_pad();
    set_step(1000);
    button_record(5, 1);
    const std::vector<Frames> each = passes(3);
    for (const Frames& motions : each) EXPECT_EQ(motions, Frames{plot_frame(100, 0)});
    EXPECT_EQ(machine().x(), 6300);
}

TEST_F(ConsolePass, IdleButtonRewritesOnlyTheStatusLine) {
    plug_pad();
    button_record(0, 1);
    for (int k = 0; k < 3; ++k) {
        // Taken anew before each pass, so the comparison covers that pass alone.
        const uint64_t accesses = bus().port_accesses();
        const PassResult p = pass();
        // -1 means that the loop goes on; a lost joystick gives EXIT_JOYSTICK_LOST instead.
        EXPECT_EQ(p.status, -1);
        EXPECT_EQ(bus().port_accesses(), accesses) << "an idle pass leaves the serial port alone";
        EXPECT_TRUE(p.frames.empty());
        EXPECT_EQ(p.text,
                  "X:      0  Y:      0  Z:      0  B0: 1  B1: 0  B2: 0  B3: 0  B4: 0  B5: 0  B6: 0  B7: 0  B8: 0  "
                  "B9: 0  B10: 0  B11: 0    \r");
    }
}

// With no last record to handle again, the pass must not mistake the empty one for an axis or a
// button.
TEST_F(ConsolePass, BeforeAnyRecordOnlyTheStatusLineIsWritten) {
    plug_pad();
    const PassResult p = pass();
    EXPECT_EQ(p.status, -1);
    EXPECT_TRUE(p.frames.empty());
    EXPECT_EQ(p.text, status_line());
}

// A start-up record (type with 0x80) must do exactly what the live record does.
struct StartUpCase {
    const char* name;
    unsigned char type;
    unsigned char number;
    short value;
};
std::ostream& operator<<(std::ostream& os, const StartUpCase& c) { return os << c.name; }

class ConsoleStartUpRecord : public JogBench, public ::testing::WithParamInterface<StartUpCase> {
protected:
    // Both runs begin with the same step axis and the same Pas, so what sets them apart is the
    // type byte.
    PassResult run(unsigned char type) {
        plug_pad();
        c.axis[2] = 1000;
        c.Pas = 100;
        record(type, GetParam().number, GetParam().value);
        return pass();
    }
};

TEST_P(ConsoleStartUpRecord, IsHandledLikeTheLiveOne) {
    const PassResult live = run(GetParam().type);
    const PassResult start_up = run(GetParam().type | JS_EVENT_INIT);
    // Two runs that did nothing would also compare equal, so the live one must be seen to move
    // first.
    EXPECT_FALSE(motions(live.frames).empty()) << "the live record should move the machine";
    EXPECT_EQ(start_up.frames, live.frames);
    EXPECT_EQ(start_up.text, live.text);
}

// One record of each type, since buttons and axes are handled in separate branches.
INSTANTIATE_TEST_SUITE_P(Types, ConsoleStartUpRecord,
                         ::testing::Values(StartUpCase{"Button", JS_EVENT_BUTTON, 5, 1},
                                           StartUpCase{"Axis", JS_EVENT_AXIS, 0, 32767}),
                         [](const auto& info) { return std::string(info.param.name); });

class ConsoleUnknownType : public JogBench, public ::testing::WithParamInterface<unsigned char> {};

// Button 5 is held when the record comes: the unknown record, now the last
// one, neither stores nor jogs, pass after pass.
TEST_P(ConsoleUnknownType, ChangesNothing) {
    plug_pad();
    set_step(1000);
    button_record(5, 1);
    // This pass takes the button record off the queue and proves that it jogs; without that, the
    // silence afterwards would prove nothing.
    ASSERT_EQ(motions(pass().frames), Frames{plot_frame(100, 0)});
    const std::string before = status_line();
    // Number 2 is chosen to be noticed: stored as an axis, 12345 would replace the step of 1000,
    // and stored as a button, its low byte would leave 57 in button 2.
    record(GetParam(), 2, 12345);
    // The first pass reads the unknown record, the second finds nothing new and handles it again
    // as the last one.
    for (int k = 0; k < 2; ++k) {
        const PassResult p = pass();
        EXPECT_EQ(p.status, -1);
        EXPECT_TRUE(p.frames.empty());
        EXPECT_EQ(p.text, before);
    }
    EXPECT_EQ(c.axis[2], 1000);
    EXPECT_EQ(c.button[2], 0);
}

INSTANTIATE_TEST_SUITE_P(Types, ConsoleUnknownType, ::testing::Values(0x00, 0x03, 0x04, 0x83, 0xFF),
                         [](const auto& info) {
                             // Room for Type, two hex digits and the closing NUL, 7 characters in
                             // all. Names in a suite must be unique, which the hex value ensures.
                             char name[16];
                             std::snprintf(name, sizeof name, "Type%02X", info.param);
                             return std::string(name);
                         });

// A device with 3 axes and 6 buttons: records for axis 4 or button 9 are
// dropped as if they never came, and the last valid record is handled again.
TEST_F(ConsolePass, RecordForANumberTheDeviceLacksIsDropped) {
    plug(3, 6);
    set_step(1000);
    button_record(5, 1);
    ASSERT_EQ(motions(pass().frames), Frames{plot_frame(100, 0)});
    button_record(9, 1);
    EXPECT_EQ(passes(1)[0], Frames{plot_frame(100, 0)});
    axis_record(4, 32767);
    EXPECT_EQ(passes(1)[0], Frames{plot_frame(100, 0)});
    // The dropped records did not replace the last one either, which is why button 5 kept jogging.
    EXPECT_EQ(c.js.type, JS_EVENT_BUTTON);
    EXPECT_EQ(c.js.number, 5);
}

// A 2-axis device has no step axis: the step reads 0 and the stick plots nothing.
TEST_F(ConsolePass, MissingStepAxisReadsAsZero) {
    plug(2, 12);
    axis_record(0, 32767);
    const PassResult p = pass();
    EXPECT_EQ(p.status, -1);
    EXPECT_NE(p.text.find("PAS : 0"), std::string::npos) << p.text;
    // A motion frame still goes out, with both distances 0.
    EXPECT_EQ(motions(p.frames), Frames{plot_frame(0, 0)});
}

// ---------------------------------------------------------------------------
// Catching up on queued records

TEST_F(ConsolePass, QueuedAxisRecordsGiveOnePlotOnTheNewestState) {
    // Six records are read in one pass and one plot follows. The step of 1000 arrives at the head
    // of the same burst and already counts for that plot.
    plug_pad();
    axis_record(2, 1000);
    axis_record(0, 32767);
    axis_record(1, 32767);
    axis_record(0, 20000);
    axis_record(0, -32767);
    axis_record(1, -32767);
    const PassResult p = pass();
    EXPECT_EQ(p.status, -1);
    // Full deflection on axis 0 moves X with the sign of the stick, while axis 1 is turned round:
    // -32767 gives +100 in Y.
    EXPECT_EQ(motions(p.frames), Frames{plot_frame(-100, 100)});
    EXPECT_EQ(p.text.find("x:"), p.text.rfind("x:")) << "one axis branch: " << p.text;
    EXPECT_EQ(c.axis[0], -32767);
    EXPECT_EQ(c.axis[1], -32767);
    EXPECT_EQ(c.axis[2], 1000);
    EXPECT_EQ(c.js.number, 1);
    EXPECT_FALSE(c.holding);
    // Nothing is left queued: the next pass handles the newest record again.
    EXPECT_EQ(passes(1)[0], Frames{plot_frame(-100, 100)});
    // Two passes of (-100, +100) from (6000, 8000).
    EXPECT_EQ(machine().x(), 5800);
    EXPECT_EQ(machine().y(), 8200);
}

TEST_F(ConsolePass, StickReleasedInABurstStopsAtOnce) {
    plug_pad();
    set_step(1000);
    axis_record(0, 32767);
    ASSERT_EQ(passes(1)[0], Frames{plot_frame(100, 0)});
    // Without catching up, the values in between would each cost a pass and the machine would go
    // on moving after the release. Here the first pass after the burst already plots 0, and X
    // stays at 6100.
    for (short v : {25000, 12000, 3000, 0}) axis_record(0, v);
    EXPECT_EQ(passes(2), (std::vector<Frames>{{plot_frame(0, 0)}, {plot_frame(0, 0)}}));
    EXPECT_EQ(machine().x(), 6100);
}

// A button record met while catching up is kept and handled in the next pass
// on its own; the records queued behind it wait their turn.
TEST_F(ConsolePass, QueuedButtonRecordIsHandledInTheNextPass) {
    plug_pad();
    set_step(1000);
    axis_record(0, 32767);
    button_record(6, 1);
    axis_record(0, 0);

    // The pass stores the deflection, reads on, meets the button record and stops there. A record
    // once read cannot be put back in the queue, so the Console keeps it and sets holding.
    const PassResult first = pass();
    EXPECT_EQ(motions(first.frames), Frames{plot_frame(100, 0)});
    EXPECT_TRUE(c.holding);
    EXPECT_EQ(c.button[6], 0) << "the kept record is not stored before its own pass";
    EXPECT_EQ(c.js.type, JS_EVENT_AXIS);

    const PassResult second = pass();
    // Axis 0 still holds 32767 in this pass, yet the stick plots nothing: the kept button record
    // decides the branch, and button 6 moves X by -100.
    EXPECT_EQ(motions(second.frames), Frames{plot_frame(-100, 0)});
    EXPECT_EQ(second.text.find("x:"), std::string::npos) << "no axis branch in the button's pass";
    EXPECT_FALSE(c.holding);
    EXPECT_EQ(c.button[6], 1);

    // The queue is read again from where catching up stopped, so the release of the stick is seen
    // now.
    const PassResult third = pass();
    EXPECT_EQ(motions(third.frames), Frames{plot_frame(0, 0)});
    EXPECT_EQ(c.axis[0], 0);
}

// ---------------------------------------------------------------------------
// Joystick lost

void expect_lost_line(const std::string& text, const std::string& reason) {
    // back() on an empty string is undefined, so the helper stops here. A fatal assertion leaves
    // this function but not the test that called it.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const std::string body = text.substr(0, text.size() - 1);
    // Cuts out the last line. With no earlier line feed rfind gives npos, and npos + 1 wraps to 0,
    // so the whole text is taken.
    const std::string line = body.substr(body.rfind('\n') + 1);
    // rfind from position 0 can match at the start alone, which makes it a test for the prefix.
    EXPECT_EQ(line.rfind("jorvane: joystick lost (" + reason + ")", 0), 0u) << text;
    EXPECT_EQ(text.find("jorvane:"), text.rfind("jorvane:")) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos) << "no status line after the failure: " << text;
}

struct LostCase {
    const char* name;
    bool unplugged;  // else a record arrives torn, half its bytes missing
    // The system's text for the error: ENODEV for the unplugged device, EIO for the torn record.
    const char* reason;
};
std::ostream& operator<<(std::ostream& os, const LostCase& c) { return os << c.name; }

class ConsoleJoystickLost : public ConsolePass, public ::testing::WithParamInterface<LostCase> {
protected:
    // A js_event has 8 bytes, so the 4 written here make a read come back short.
    void lose() {
        if (GetParam().unplugged)
            unplug();
        else
            ASSERT_EQ(write(pipe_[1], "\1\2\3\4", 4), 4);
    }
};

// The stick is held and jogging when the device goes away.
TEST_P(ConsoleJoystickLost, EndsTheJogWithOneLine) {
    plug_pad();
    set_step(1000);
    axis_record(0, 32767);
    // The second pass finds nothing pending and jogs on. After the loss the pass must not take the
    // silence for the same case, or the machine would keep moving with nobody at the stick.
    ASSERT_EQ(passes(2), (std::vector<Frames>{{plot_frame(100, 0)}, {plot_frame(100, 0)}}));
    lose();
    const PassResult p = pass();
    EXPECT_EQ(p.status, EXIT_JOYSTICK_LOST);
    EXPECT_TRUE(p.frames.empty());
    expect_lost_line(p.text, GetParam().reason);
    EXPECT_EQ(machine().x(), 6200);
}

INSTANTIATE_TEST_SUITE_P(Ways, ConsoleJoystickLost,
                         ::testing::Values(LostCase{"Unplugged", true, "No such device"},
                                           LostCase{"TornRecord", false, "Input/output error"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both records are read before the loss is met, and their plot is dropped with it: a pass that
// ends in a loss moves nothing, even with good records in hand.
TEST_F(ConsolePass, UnpluggedWhileCatchingUpSendsNothing) {
    plug_pad();
    set_step(1000);
    axis_record(0, 32767);
    axis_record(1, 32767);
    unplug();
    const PassResult p = pass();
    EXPECT_EQ(p.status, EXIT_JOYSTICK_LOST);
    EXPECT_TRUE(p.frames.empty());
    expect_lost_line(p.text, "No such device");
}

TEST_F(ConsolePass, ReadErrorIsALostJoystick) {
    plug_pad();
    const int pipe_read = c.joy_fd;
    // A directory can be opened for reading, but read() on it fails with EISDIR, which gives a
    // real read error without a faulty device.
    c.joy_fd = open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(c.joy_fd, 0);
    const PassResult p = pass();
    // The directory is closed before the pipe's descriptor goes back into joy_fd; the other way
    // round, the pipe would be closed and the directory left open.
    close(c.joy_fd);
    c.joy_fd = pipe_read;
    EXPECT_EQ(p.status, EXIT_JOYSTICK_LOST);
    expect_lost_line(p.text, "Is a directory");
}

TEST_F(ConsolePass, KeptButtonRecordIsHandledBeforeTheLossIsSeen) {
    plug_pad();
    set_step(1000);
    // The button record stands between the axis record and the loss, so catching up stops there
    // and the first pass does not get as far as the loss. The second pass handles the kept record,
    // and the third reads on and ends the loop.
    axis_record(0, 0);
    button_record(5, 1);
    unplug();
    ASSERT_EQ(passes(1)[0], Frames{plot_frame(0, 0)});
    EXPECT_EQ(passes(1)[0], Frames{plot_frame(100, 0)});
    const PassResult p = pass();
    EXPECT_EQ(p.status, EXIT_JOYSTICK_LOST);
    EXPECT_TRUE(p.frames.empty());
}

}  // namespace
