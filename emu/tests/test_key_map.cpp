// The keys of keyboard mode: notches of the stick, the step axis, latched
// buttons, and the escape sequences of the arrow keys.
#include <gtest/gtest.h>

#include <string>

#include "KeyMap.h"

namespace {

using Kind = emu::KeyAction::Kind;

// Feeds the bytes one by one, as a terminal would deliver them, and strings together the actions
// they give, in order. The state stays in keys, so a later call in the same test goes on from
// where the last one stopped.
std::vector<emu::KeyAction> type(emu::KeyMap& keys, const std::string& bytes) {
    std::vector<emu::KeyAction> all;
    for (unsigned char byte : bytes)
        for (const emu::KeyAction& action : keys.feed(byte)) all.push_back(action);
    return all;
}

TEST(KeyMap, ArrowsMoveTheStickANotchAndRepeatsChangeNothing) {
    emu::KeyMap keys;
    // Three bytes make one action: ESC and the bracket must give none of their own, or the size
    // would not be 1.
    auto actions = type(keys, "\033[C");  // right arrow
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].kind, Kind::Axis);
    EXPECT_EQ(actions[0].number, 0);
    EXPECT_EQ(actions[0].value, 32767);
    EXPECT_TRUE(type(keys, "\033[C\033[C").empty()) << "key repeat of a held arrow";
    actions = type(keys, "\033[D");  // left: back to the centre first
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].value, 0);
    actions = type(keys, "\033OD");  // left in application mode: on to full left
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].value, -32767);
    // The axes keep separate notches: axis 1 is still centred while axis 0 stands at full left, so
    // one press takes it to its end.
    actions = type(keys, "w");  // forward reads negative on axis 1
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].number, 1);
    EXPECT_EQ(actions[0].value, -32767);
}

TEST(KeyMap, ButtonKeysLatchAndSpaceLetsGoOfEverything) {
    emu::KeyMap keys;
    auto actions = type(keys, "30");
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].kind, Kind::Button);
    EXPECT_EQ(actions[0].number, 3);
    EXPECT_EQ(actions[0].value, 1);
    EXPECT_EQ(actions[1].number, 10) << "0 is button 10";
    EXPECT_NE(keys.describe().find("held: B3 B10"), std::string::npos) << keys.describe();
    actions = type(keys, "3");
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].value, 0) << "a second press releases";
    EXPECT_TRUE(type(keys, "8128").empty()) << "buttons without an action have no key";
    // Puts the stick off centre so that the space has two things to undo. Button 3 was released
    // above, so without this press just button 10 would be left.
    type(keys, "d");
    actions = type(keys, " ");
    ASSERT_EQ(actions.size(), 2u);  // the stick centred, button 10 released
    EXPECT_NE(keys.describe().find("held: none"), std::string::npos);
}

TEST(KeyMap, StepKeysMoveTheStepAxisWithinItsRange) {
    emu::KeyMap keys;
    EXPECT_EQ(keys.initial()[2].value, emu::KeyMap::kStartStep);
    auto actions = type(keys, "+");
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].number, 2);
    EXPECT_EQ(actions[0].value, emu::KeyMap::kStartStep + emu::KeyMap::kStepNotch);
    // Runs the axis up to its end. The actions are dropped, since how many of these presses still
    // move it depends on the notch size.
    for (int k = 0; k < 40; ++k) type(keys, "+");
    EXPECT_TRUE(type(keys, "=").empty()) << "stays at full";
    EXPECT_NE(keys.describe().find("Pas 3276"), std::string::npos) << keys.describe();
}

TEST(KeyMap, EnterAndQuit) {
    emu::KeyMap keys;
    // at(0) throws when a key gives no action, which fails the test instead of reading past the
    // end. In raw mode Enter arrives as a carriage return, not a line feed.
    EXPECT_EQ(type(keys, "\r").at(0).kind, Kind::Enter);
    EXPECT_EQ(type(keys, "q").at(0).kind, Kind::Quit);
    EXPECT_EQ(type(keys, "\x03").at(0).kind, Kind::Quit) << "Ctrl-C arrives as a key in raw mode";
}

}  // namespace
