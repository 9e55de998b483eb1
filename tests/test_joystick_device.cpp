// The simulated joystick device as a program that opens it sees it: the
// requests, the start-up records, the queue and its overflow, removal.
#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "JoystickDevice.h"

namespace {

// Plays a client program against the simulated joystick, using open, read and ioctl, and compares
// the answers with exact records or bytes. A test calls make first, since device_ is null until
// then, and then usually opens a reader and drains it so that the start-up records are out of the
// way before the change under test. State set with move_axis and set_button comes back as js_event
// structures, which drain reduces to Record for comparison. The ioctl tests reuse the same fixture
// through a parameterised subclass.
struct Record {
    // Plain ints, because the 8-bit type and number of js_event would print as characters. The
    // event time is left out, so these comparisons do not depend on the clock.
    int type, number, value;
    bool operator==(const Record&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Record& r) {
    // The base set by std::hex stays on the stream, so std::dec must come back before number and
    // value are printed.
    return os << "{type 0x" << std::hex << r.type << std::dec << ", number " << r.number << ", value " << r.value << "}";
}

class Joystick : public ::testing::Test {
protected:
    void make(int axes, int buttons, std::string name = "Bench stick") {
        device_ = std::make_unique<sim::JoystickDevice>(clock_, sim::JoystickDevice::Config{axes, buttons, name});
    }
    // Reads one record at a time until nothing is pending, like the jog loop.
    std::vector<Record> drain(int reader) {
        std::vector<Record> records;
        js_event e;
        // Any result other than one full record ends the loop, errors included, so an empty list
        // alone does not tell -EAGAIN from -ENODEV.
        while (device_->read(reader, &e, sizeof e) == static_cast<long>(sizeof e))
            records.push_back({e.type, e.number, e.value});
        return records;
    }

    // Declared before device_, so it is built first and destroyed after the device that was
    // constructed with it.
    sim::Scheduler clock_;
    std::unique_ptr<sim::JoystickDevice> device_;
};

TEST_F(Joystick, StartUpRecordsGiveButtonsThenAxesWithTheirCurrentValues) {
    make(2, 3);
    // Set before the open, so these values can reach the reader only through its start-up records.
    device_->move_axis(1, -1200);
    device_->set_button(2, true);
    const int reader = device_->open();
    // Type 0x81 is the start-up flag 0x80 with button 0x01, and 0x82 is the same flag with axis
    // 0x02.
    const std::vector<Record> expected = {
        {0x81, 0, 0}, {0x81, 1, 0}, {0x81, 2, 1}, {0x82, 0, 0}, {0x82, 1, -1200},
    };
    EXPECT_EQ(drain(reader), expected);
    js_event e;
    EXPECT_EQ(device_->read(reader, &e, sizeof e), -EAGAIN);
}

TEST_F(Joystick, ChangesDuringStartUpAreCarriedByTheStartUpRecordsOnly) {
    make(1, 1);
    const int reader = device_->open();
    device_->move_axis(0, 500);  // not queued: the start-up record for axis 0 will carry it
    EXPECT_EQ(drain(reader), (std::vector<Record>{{0x81, 0, 0}, {0x82, 0, 500}}));
    // With the start-up records used up, the same kind of change now arrives as 0x02, without the
    // flag.
    device_->move_axis(0, 600);
    EXPECT_EQ(drain(reader), (std::vector<Record>{{0x02, 0, 600}}));
}

TEST_F(Joystick, UnchangedValuesAreNotReportedAndAxesAreClamped) {
    make(1, 1);
    const int reader = device_->open();
    drain(reader);
    device_->move_axis(0, 0);
    device_->set_button(0, false);
    // -40000 is stored as -32767, so the next move to -32767 changes nothing. Of the six calls
    // only this one and the first press leave a record.
    device_->move_axis(0, -40000);
    device_->move_axis(0, -32767);
    device_->set_button(0, true);
    device_->set_button(0, true);
    EXPECT_EQ(drain(reader), (std::vector<Record>{{0x02, 0, -32767}, {0x01, 0, 1}}));
}

TEST_F(Joystick, RecordsCarryTheVirtualTimeInMilliseconds) {
    make(1, 0);
    const int reader = device_->open();
    drain(reader);
    // 2500.7 ms must be cut to 2500; rounding would give 2501.
    clock_.advance_to(2500 * sim::kMilli + 700 * sim::kMicro);
    device_->move_axis(0, 100);
    js_event e;
    ASSERT_EQ(device_->read(reader, &e, sizeof e), 8);
    EXPECT_EQ(e.time, 2500u);
}

TEST_F(Joystick, ReadDeliversWholeRecordsOnly) {
    make(2, 0);
    const int reader = device_->open();
    js_event records[3];
    // Seven bytes cannot hold one 8-byte record. The refused read consumes nothing, or the next
    // one could not return both axes.
    EXPECT_EQ(device_->read(reader, records, 7), -EINVAL);
    EXPECT_EQ(device_->read(reader, records, 23), 16);  // two whole records fit, the rest of the count is unused
    EXPECT_EQ(records[1].number, 1);
}

TEST_F(Joystick, OverflowDropsTheQueueAndServesStartUpRecordsAgain) {
    make(1, 1);
    const int reader = device_->open();
    drain(reader);
    // The values 1 to 64 all differ, so no move is dropped as unchanged and each one asks for a
    // slot.
    for (int k = 1; k <= static_cast<int>(sim::JoystickDevice::kQueueSize); ++k) device_->move_axis(0, k);
    EXPECT_EQ(device_->overflows(), 1u);
    // The 64th record met the ring's tail: nothing queued survives, and the
    // reader starts over from the current state.
    EXPECT_EQ(drain(reader), (std::vector<Record>{{0x81, 0, 0}, {0x82, 0, 64}}));
}

TEST_F(Joystick, SixtyThreeRecordsStillFit) {
    make(1, 0);
    const int reader = device_->open();
    drain(reader);
    // Stops at 63, one short of the queue size, since a full ring must keep one slot free.
    for (int k = 1; k < static_cast<int>(sim::JoystickDevice::kQueueSize); ++k) device_->move_axis(0, k * (k % 2 ? 1 : -1));
    EXPECT_EQ(device_->overflows(), 0u);
    const std::vector<Record> records = drain(reader);
    ASSERT_EQ(records.size(), sim::JoystickDevice::kQueueSize - 1);
    EXPECT_EQ(records.front(), (Record{0x02, 0, 1}));
}

TEST_F(Joystick, EachOpenFileHasItsOwnQueue) {
    make(1, 0);
    const int first = device_->open();
    drain(first);
    device_->move_axis(0, 9);
    const int second = device_->open();
    // The later reader sees 9 as start-up state, while the first still has it queued as a change;
    // reading one does not consume the other's record.
    EXPECT_EQ(drain(second), (std::vector<Record>{{0x82, 0, 9}}));
    EXPECT_EQ(drain(first), (std::vector<Record>{{0x02, 0, 9}}));
}

TEST_F(Joystick, RemovalFailsEveryReadAndRequestEvenWithRecordsQueued) {
    make(2, 2);
    const int reader = device_->open();
    // Makes sure records are waiting, so that -ENODEV below cannot be mistaken for an empty queue.
    ASSERT_TRUE(device_->pending(reader));
    device_->unplug();
    js_event e;
    std::vector<unsigned char> out;
    EXPECT_EQ(device_->read(reader, &e, sizeof e), -ENODEV);
    EXPECT_FALSE(device_->pending(reader));
    EXPECT_EQ(device_->ioctl(JSIOCGAXES, out), -ENODEV);
    EXPECT_EQ(device_->open(), -ENODEV);
    device_->move_axis(0, 1000);  // a stick that is gone reports nothing
    EXPECT_EQ(device_->axis(0), 0);
}

struct RequestCase {
    const char* name;
    int axes, buttons;
    std::string device_name;
    unsigned long request;
    long result;
    std::vector<unsigned char> bytes;
};
std::ostream& operator<<(std::ostream& os, const RequestCase& c) { return os << c.name; }

// Takes WithParamInterface rather than TestWithParam, because Joystick already brings in
// ::testing::Test.
class JoystickRequest : public Joystick, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(JoystickRequest, AnswersLikeTheKernel) {
    const RequestCase& c = GetParam();
    make(c.axes, c.buttons, c.device_name);
    std::vector<unsigned char> out;
    EXPECT_EQ(device_->ioctl(c.request, out), c.result);
    // Compared after failures too: an unknown request must leave the output empty.
    EXPECT_EQ(out, c.bytes);
}

// JSIOCGNAME carries the buffer length, and the result is the number of bytes copied, the closing
// zero counting as one. "Pad" into 80 gives 4, while "Stick" into 3 gives 3 bytes with no zero.
INSTANTIATE_TEST_SUITE_P(
    Requests, JoystickRequest,
    ::testing::Values(RequestCase{"AxisCount", 2, 12, "x", JSIOCGAXES, 0, {2}},
                      RequestCase{"ButtonCount", 2, 12, "x", JSIOCGBUTTONS, 0, {12}},
                      RequestCase{"NameWithItsEnd", 2, 12, "Pad", JSIOCGNAME(80), 4, {'P', 'a', 'd', 0}},
                      RequestCase{"NameCutWithoutItsEnd", 2, 12, "Stick", JSIOCGNAME(3), 3, {'S', 't', 'i'}},
                      RequestCase{"NameExactlyFillingTheBuffer", 0, 0, "ab", JSIOCGNAME(2), 2, {'a', 'b'}},
                      RequestCase{"Version", 0, 0, "x", JSIOCGVERSION, 0, {0x00, 0x01, 0x02, 0x00}},
                      RequestCase{"UnknownRequest", 2, 2, "x", JSIOCGAXMAP, -EINVAL, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
