// The joystick's open file: flags, a second open, a missing device, and the
// stick reporter that feeds the device.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>

#include "JoystickFile.h"
#include "StickReporter.h"

namespace {

TEST(JoystickFile, NonBlockingIsAFileFlagSetWithSetfl) {
    sim::Scheduler clock;
    sim::JoystickDevice device(clock);
    emu::JoystickFile file(&device);
    ASSERT_EQ(file.open(O_RDONLY | O_CLOEXEC), 0);
    EXPECT_FALSE(file.nonblocking());
    EXPECT_EQ(file.fcntl(F_SETFL, O_NONBLOCK), 0);
    EXPECT_TRUE(file.nonblocking());
    EXPECT_EQ(file.fcntl(F_GETFL, 0), O_RDONLY | O_NONBLOCK) << "the access mode stays, O_CLOEXEC is not a status flag";
    // O_RDWR carries no O_NONBLOCK, so this call also clears the flag set above: F_SETFL replaces
    // the status flags, it does not add to them.
    EXPECT_EQ(file.fcntl(F_SETFL, O_RDWR), 0);
    EXPECT_EQ(file.fcntl(F_GETFL, 0), O_RDONLY) << "F_SETFL does not change the access mode";
    EXPECT_FALSE(file.fcntl(F_GETFD, 0).has_value()) << "descriptor flags belong to the placeholder";
    EXPECT_EQ(file.fcntl(F_DUPFD, 0), -EINVAL);
}

TEST(JoystickFile, OpenFailsWithoutADeviceAndOnceItIsRemoved) {
    sim::Scheduler clock;
    emu::JoystickFile none(nullptr);
    EXPECT_EQ(none.open(O_RDONLY), -ENOENT);
    js_event record;
    // The failed open left nothing open, so the read is refused too. Errors come back as negative
    // errno values, as from a system call.
    EXPECT_EQ(none.read(&record, sizeof record), -EBADF);

    sim::JoystickDevice device(clock);
    // A device that exists but is unplugged gives the same error as having none.
    device.unplug();
    emu::JoystickFile file(&device);
    EXPECT_EQ(file.open(O_RDONLY), -ENOENT);
}

TEST(JoystickFile, OneOpenAtATime) {
    sim::Scheduler clock;
    sim::JoystickDevice device(clock);
    emu::JoystickFile file(&device);
    ASSERT_EQ(file.open(O_RDONLY), 0);
    EXPECT_EQ(file.open(O_RDONLY), -EBUSY);
}

TEST(StickReporter, WithoutARateChangesReachTheDeviceAtOnce) {
    sim::Scheduler clock;
    sim::JoystickDevice device(clock);
    emu::StickReporter stick(clock, device);
    stick.set_axis(1, -2000);
    EXPECT_EQ(device.axis(1), -2000);
    // The default rate of 0 arms no callback, so the clock has nothing to run.
    EXPECT_FALSE(clock.pending());
}

TEST(StickReporter, WithARateTheAxesAreReportedEachPeriodWithNoiseAroundTheHeldValue) {
    sim::Scheduler clock;
    sim::JoystickDevice device(clock, {2, 0, "stick"});
    // 100 reports a second make a period of 10 ms; each report is off by at most 30, and the fixed
    // seed makes every run the same.
    emu::StickReporter stick(clock, device, 100, 30, 7);
    stick.set_axis(0, 10000);
    EXPECT_EQ(device.axis(0), 0) << "reported at the next sample, not at once";
    const int reader = device.open();
    js_event records[8];
    // Drained here so that the loop counts only records caused by reports.
    device.read(reader, records, sizeof records);  // the start-up records
    int reports = 0;
    bool moved = false;
    for (int period = 1; period <= 50; ++period) {
        // Each step ends exactly on a report: pass 3 advances to 30 ms.
        clock.advance_to(period * 10 * sim::kMilli);
        EXPECT_NEAR(device.axis(0), 10000, 30);
        EXPECT_NEAR(device.axis(1), 0, 30);
        while (device.read(reader, records, sizeof records[0]) > 0) {
            ++reports;
            moved |= records[0].number == 0 && records[0].value != 10000;
        }
    }
    // 50 periods of two axes make 100 samples, so more than half have to show up as records.
    EXPECT_GT(reports, 50) << "the noise makes most samples a change";
    EXPECT_TRUE(moved);
    device.unplug();
    // The report already armed fires once more within this second, finds the device gone and does
    // not arm another.
    clock.advance_by(sim::kSecond);
    EXPECT_FALSE(clock.pending()) << "a stick that is gone stops reporting";
}

}  // namespace
