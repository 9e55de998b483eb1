// The real program's start-up under the emulator: banner, port grant,
// joystick discovery, the prompt and the status line, and the first jog.
#include <gtest/gtest.h>

#include <string>

#include "emu_run.h"

namespace {

const std::string kStars(88, '*');
// Only the opening of the banner is fixed here: it is compared as a prefix, so the string stops
// partway through a line at "**" and whatever the program prints after that is left open.
const std::string kBannerTop = kStars + "\n/////////////////Logiciel Machine à commande numérique Keltrass/////////////////////////\n" +
                               kStars + "\n* Jorvane  Version 2.4\n**";
const std::string kPrompt = "                          Press [ENTER] to continue...";
// A relative plot with both offsets zero moves nothing, so the jog test drops frames equal to this
// before it counts steps.
const std::string kZeroPlot = "«PR␠000000,␠000000;{CR}{SUB}»";

// An empty line does not count as banner, so a blank line just before the final message fails the
// tests that use this.
bool is_banner_line(const std::string& line) { return !line.empty() && (line[0] == '*' || line[0] == '/'); }

// Adds nothing to the base; a separate type gives these tests their own suite, and a TEST_P suite
// needs its own instantiation to run.
class Startup : public e2e::EmulatedJorvane {};

TEST_P(Startup, WithoutAJoystickTheBannerEndsInTheOpenFailure) {
    const e2e::EmuRun run = this->run("end at 1\n", {"--no-joystick"});
    ASSERT_FALSE(run.timed_out);
    // An exit status keeps only its low eight bits, so 255 is also how -1 reads from outside.
    EXPECT_EQ(run.status, 255) << run.summary;
    EXPECT_EQ(run.console.rfind(kBannerTop, 0), 0u) << run.console;
    const std::vector<std::string> lines = run.console_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Couldn't open joystick");
    EXPECT_TRUE(is_banner_line(lines[lines.size() - 2])) << "nothing between the banner and the failure";
    EXPECT_EQ(run.console.find("Joystick detected"), std::string::npos);
    // The serial port was set up first, and nothing was sent.
    EXPECT_EQ(run.summary_field("port grant"), "granted 0x3F8-0x3FF");
    EXPECT_NE(run.summary_field("port accesses"), "0");
    EXPECT_TRUE(run.frames_out().empty());
}

TEST_P(Startup, RefusedPortsStopWithOneLineAndTouchNoPort) {
    const e2e::EmuRun run = this->run("end at 1\n", {"--refuse-ports"});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 3) << run.summary;
    const std::vector<std::string> lines = run.console_lines();
    // Guards the size() - 2 index below, which needs a line before the message.
    ASSERT_GE(lines.size(), 2u);
    const std::string& message = lines.back();
    EXPECT_NE(message.find("0x3F8"), std::string::npos) << message;
    EXPECT_TRUE(message.find("root") != std::string::npos || message.find("setcap") != std::string::npos)
        << "the line names no remedy: " << message;
    EXPECT_TRUE(is_banner_line(lines[lines.size() - 2])) << "one line after the banner, not more";
    EXPECT_EQ(run.summary_field("port accesses"), "0");
    // The refusal must come before the joystick is touched; the test above shows the same order
    // from the other side, with the ports granted and then the open failing.
    EXPECT_EQ(run.summary_field("joystick"), "never opened");
    EXPECT_TRUE(run.frames_out().empty());
}

TEST_P(Startup, TwoAxesAndTwelveButtonsGiveTheirReportAndStatusLine) {
    // Axis 1 goes under "X" and axis 0 under "Y"; with two axes there is no Z or R field.
    const e2e::EmuRun run = this->run("at 0 axis 0 1234\nat 0 axis 1 -32767\nat 0 button 11 1\nend at 0.3\n",
                                      {"--axes", "2", "--buttons", "12", "--name", "Bench Pad 2x12"});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0) << run.summary;
    EXPECT_NE(run.console.find("Joystick detected: Bench Pad 2x12\n\t2 axis\n\t12 buttons\n\n" + kPrompt), std::string::npos)
        << run.console.substr(0, 2000);
    // Values are right-aligned in six columns: -32767 fills them, and 1234 gets two extra spaces.
    std::string status = "X: -32767  Y:   1234  ";
    // Each field carries its own two trailing spaces, from "B0: 0  " to "B11: 1  "; the closing "
    // \r" comes on top of those.
    for (int button = 0; button < 12; ++button) status += "B" + std::to_string(button) + ": " + (button == 11 ? "1" : "0") + "  ";
    status += "  \r";
    EXPECT_NE(run.console.find(status), std::string::npos) << "no status line " << status;
    EXPECT_EQ(run.console.find("Z:"), std::string::npos);
    EXPECT_EQ(run.console.find("R:"), std::string::npos);
}

TEST_P(Startup, ANameLongerThanTheBufferArrivesCutAndIsShownCut) {
    // The device copies 80 bytes and no end mark; the program keeps 79 and ends them itself.
    const std::string name(100, 'N');
    const e2e::EmuRun run = this->run("end at 0.1\n", {"--name", name});
    ASSERT_FALSE(run.timed_out);
    // The newline right after the 79th N pins the length, since an 80th N would break the match.
    EXPECT_NE(run.console.find("Joystick detected: " + name.substr(0, 79) + "\n\t3 axis\n\t12 buttons\n"), std::string::npos)
        << run.console.substr(0, 1500);
}

TEST_P(Startup, TheFirstFrameIsThePositionQueryAfterEnter) {
    const e2e::EmuRun run = this->run("at 0.4 enter\nend at 0.5\n");
    ASSERT_FALSE(run.timed_out);
    // This log holds both directions, "> " for frames sent and "< " for replies, whereas
    // frames_out() gives sent frames without a mark.
    const std::vector<std::string> frames = run.frames();
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[0], "> «OC;{CR}{SUB}»");
    EXPECT_EQ(frames[1], "< «X:␠000000;Y:␠000000;Z:␠000000;{CR}{SUB}»");
    // Nothing went out while the prompt waited for the ENTER at 0.4 s.
    EXPECT_GE(run.first_at_us("> "), 400000.0);
    EXPECT_EQ(run.summary_field("console input"), "ENTER typed 1 times");
}

E2E_FOR_EACH_BINARY(Startup);

class Jog : public e2e::EmulatedJorvane {};

TEST_P(Jog, StickPushSendsARelativePlotOfOneStep) {
    // Axis 2 at 5000 sets a step of 500; axis 0 past its threshold jogs +X.
    const e2e::EmuRun run = this->run("at 0 axis 2 5000\nat 0.5 axis 0 20000\nat 0.6 axis 0 0\nend at 1.5\n");
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0) << run.summary;
    std::vector<std::string> moving;
    for (const std::string& frame : run.frames_out())
        if (frame.rfind("«PR", 0) == 0 && frame != kZeroPlot) moving.push_back(frame);
    // Without this, an empty list would let the loop below pass having checked nothing.
    ASSERT_FALSE(moving.empty()) << "no relative plot moved the tool";
    for (const std::string& frame : moving) EXPECT_EQ(frame, "«PR␠000500,␠000000;{CR}{SUB}»");
    // The console reports the push as 1, while the frame carries the step of 500.
    EXPECT_NE(run.console.find("Position envoyée X:1   Position envoyéeY:0 \n\n"), std::string::npos);
    // The number of plots sent while the stick is held is not fixed, so the end position is
    // derived from the count: three frames would give X 1500. Z 0 also shows that axis 2 set the
    // step without moving the tool.
    const std::string at = "X " + std::to_string(500 * moving.size()) + "  Y 0  Z 0, mode 2 (HPGL line)";
    EXPECT_EQ(run.summary_field("machine at"), at);
}

TEST_P(Jog, ARemovedJoystickStopsTheProgramWithStatusOne) {
    const e2e::EmuRun run = this->run("at 0 axis 2 5000\nat 0.3 unplug\nend at 2\n");
    ASSERT_FALSE(run.timed_out);
    // Runs that reach their scripted end give status 0 in the tests above, so 1 shows that the
    // program stopped by itself before the end at 2 s.
    EXPECT_EQ(run.status, 1) << run.summary;
    const std::vector<std::string> lines = run.console_lines();
    ASSERT_FALSE(lines.empty());
    // "No such device" is the system's text for ENODEV; searching within the line leaves room for
    // other words around it.
    EXPECT_NE(lines.back().find("joystick lost (No such device)"), std::string::npos) << lines.back();
    EXPECT_NE(run.summary_field("joystick").find("unplugged at 0.300 s"), std::string::npos) << run.summary;
    // "0.312 s virtual, ...": the program stopped within a pass of the removal.
    EXPECT_LT(std::stod(run.summary_field("time")), 0.4) << run.summary;
}

E2E_FOR_EACH_BINARY(Jog);

}  // namespace
