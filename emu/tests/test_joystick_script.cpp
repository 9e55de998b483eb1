// The joystick script format: what each line schedules, and the messages
// for lines that are wrong.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "JoystickScript.h"

namespace {

using Kind = emu::ScriptEvent::Kind;
using sim::kMilli;

TEST(JoystickScript, LinesScheduleRecordsInVirtualTime) {
    const emu::JoystickScript script = emu::JoystickScript::parse(
        "# a comment line\n"
        "at 0 axis 2 -5000      # step\n"
        "enter at 0.5\n"
        "at 1.25 axis 0 32767\n"
        "after 250ms axis 0 0\n"
        "button 3 1\n"
        "\n"
        "at 2s unplug\n"
        "end after 0.5\n");
    const auto& e = script.events();
    // Nine lines give six events: the comment, the blank line and the end line add none.
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[0].kind, Kind::Axis);
    EXPECT_EQ(e[0].at, 0u);
    EXPECT_EQ(e[0].number, 2);
    EXPECT_EQ(e[0].value, -5000);
    EXPECT_EQ(e[1].kind, Kind::Enter);
    // A bare number is in seconds and may have a fraction, so 0.5 is 500 ms; the ms and s suffixes
    // are accepted further down.
    EXPECT_EQ(e[1].at, 500 * kMilli);
    EXPECT_EQ(e[2].at, 1250 * kMilli);
    // The line before is at 1.25 s, and 250 ms more makes 1500 ms.
    EXPECT_EQ(e[3].at, 1500 * kMilli) << "after counts from the line before";
    EXPECT_EQ(e[4].kind, Kind::Button);
    EXPECT_EQ(e[4].at, 1500 * kMilli) << "a line without a time happens with the line before";
    EXPECT_EQ(e[4].value, 1);
    EXPECT_EQ(e[5].kind, Kind::Unplug);
    // Lines count from 1, and the comment and the blank line count too, so a message points at the
    // right place in the file.
    EXPECT_EQ(e[5].line, 8);
    ASSERT_TRUE(script.end().has_value());
    // The end is relative as well: 0.5 s after the unplug at 2 s.
    EXPECT_EQ(*script.end(), 2500 * kMilli);
    EXPECT_TRUE(script.has_enter());
}

TEST(JoystickScript, WithoutAnEndTheLastLineSetsTheTime) {
    const emu::JoystickScript script = emu::JoystickScript::parse("at 3 button 0 1\nat 1 axis 0 5\n");
    EXPECT_FALSE(script.end().has_value());
    // The second line goes back to 1 s, which is allowed. The result is the latest time in the
    // script, 3 s, not the time of the line written last.
    EXPECT_EQ(script.last_time(), 3000 * kMilli);
    EXPECT_FALSE(script.has_enter());
}

// The name becomes the suffix of the test's name, so it has to be unique and made of letters,
// digits or underscores only.
struct BadLine {
    const char* name;
    std::string text;
    std::string message;  // part of the message, with the line number
};
// GoogleTest prints a parameter through this operator; without it, a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& os, const BadLine& c) { return os << c.name; }

class BadScript : public ::testing::TestWithParam<BadLine> {};

// Only part of the message is compared, so its remaining wording may change. An exception of a
// type not derived from std::invalid_argument escapes the catch and fails the test.
TEST_P(BadScript, IsRefusedNamingItsLine) {
    try {
        emu::JoystickScript::parse(GetParam().text);
        FAIL() << "accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos) << error.what();
    }
}

// In UnknownWord and LineAfterTheEnd the wrong line is the second, which shows that the number
// follows the line and is not fixed at 1. MissingTime checks the line number alone.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadScript,
    ::testing::Values(BadLine{"UnknownWord", "at 1 axis 0 1\nat 2 wiggle\n", "line 2: unknown word \"wiggle\""},
                      BadLine{"AxisOutOfRange", "at 1 axis 0 40000\n", "line 1: axis value 40000 is outside"},
                      BadLine{"ButtonValueNotZeroOrOne", "button 3 2\n", "line 1: button value must be 1"},
                      BadLine{"MissingValue", "at 1 axis 0\n", "line 1: expected axis NUMBER VALUE"},
                      BadLine{"BadTime", "at soon enter\n", "line 1: expected a time"},
                      BadLine{"NegativeTime", "at -1 enter\n", "line 1: expected a time"},
                      BadLine{"MissingTime", "enter at\n", "line 1:"},
                      BadLine{"TrailingWords", "enter now please\n", "line 1: expected enter alone"},
                      BadLine{"NotANumber", "axis x 5\n", "line 1: expected an axis number"},
                      BadLine{"RecordTypeTooWide", "record 256 0 0\n", "line 1: a record type runs from 0 to 255"},
                      BadLine{"RecordMissingValue", "record 1 0\n", "line 1: expected record TYPE NUMBER VALUE"},
                      BadLine{"LineAfterTheEnd", "end at 2\nat 3 enter\n", "line 2: a line after the script's end"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JoystickScript, ARawRecordKeepsItsTypeNumberAndValueAndIsNotCheckedAgainstTheDevice) {
    // The type is written in hexadecimal, and -32768 is the lowest value a signed 16-bit field can
    // hold.
    const emu::JoystickScript script = emu::JoystickScript::parse("at 0.4 record 0x85 200 -32768\n");
    ASSERT_EQ(script.events().size(), 1u);
    const emu::ScriptEvent& e = script.events()[0];
    EXPECT_EQ(e.kind, Kind::Record);
    EXPECT_EQ(e.at, 400 * kMilli);
    EXPECT_EQ(e.type, 0x85);
    EXPECT_EQ(e.number, 200);
    EXPECT_EQ(e.value, -32768);
    // Number 200 is far beyond 3 axes and 12 buttons, yet the check lets a raw record pass.
    EXPECT_NO_THROW(script.check_against(3, 12));
}

TEST(JoystickScript, RecordsForAnAxisOrButtonTheDeviceLacksAreRefused) {
    const emu::JoystickScript script = emu::JoystickScript::parse("at 0 axis 1 5\nat 1 button 12 1\n");
    // Numbers start at 0, so axis 1 needs a device with 2 axes and button 12 one with 13 buttons.
    // These are the smallest counts that pass, and each refusal below lowers one of them by one.
    EXPECT_NO_THROW(script.check_against(2, 13));
    EXPECT_THROW(script.check_against(1, 13), std::invalid_argument);
    try {
        script.check_against(2, 12);
        FAIL() << "accepted button 12 on a 12-button device";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("line 2: button 12, but the joystick has 12 buttons"), std::string::npos)
            << error.what();
    }
}

}  // namespace
