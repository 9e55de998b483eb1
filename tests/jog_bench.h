// A joystick on a non-blocking pipe and a console on the simulated machine,
// driven one loop pass at a time, so a test can feed records, run passes and
// judge what each pass put on the line and on the console.
#pragma once
#include <fcntl.h>
#include <linux/joystick.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "main.h"
#include "sim_fixture.h"

using Frames = std::vector<std::string>;

// One pass of the loop as the outside sees it.
struct PassResult {
    int status;        // Jog_Pass's result: -1 to go on
    std::string text;  // everything written to the console
    Frames frames;     // frames that reached the machine, in Frame notation
};

// «PR␠sddddd,␠sddddd;{CR}{SUB}» for an offset pair.
inline std::string plot_frame(int dx, int dy) {
    char bytes[32];
    std::snprintf(bytes, sizeof bytes, "PR %c%05d, %c%05d;\r\x1A", dx < 0 ? '-' : '0', std::abs(dx),
                  dy < 0 ? '-' : '0', std::abs(dy));
    return frame(bytes);
}

// «@ZD␠sdddd;{CR}» for a relative Z step.
inline std::string z_step_frame(int dz) {
    char bytes[32];
    std::snprintf(bytes, sizeof bytes, "@ZD %c%04d;\r", dz < 0 ? '-' : '0', std::abs(dz));
    return frame(bytes);
}

inline const std::string kModeQuery = "«{ESC}MD:{CR}{SUB}»";
inline const std::string kPositionQuery = "«OC;{CR}{SUB}»";
inline const std::string kAbsoluteQuery = "«@OC;{CR}{SUB}»";

// The frames that make the machine do something: everything but the queries.
inline Frames motions(const Frames& frames) {
    Frames kept;
    for (const std::string& f : frames)
        if (f != kModeQuery && f != kPositionQuery && f != kAbsoluteQuery) kept.push_back(f);
    return kept;
}

inline int count_of(const Frames& frames, const std::string& wanted) {
    return static_cast<int>(std::count(frames.begin(), frames.end(), wanted));
}

class JogBench : public SimulatedMachine {
protected:
    void TearDown() override {
        unplug_all();
        SimulatedMachine::TearDown();
    }

    static sim::MachineConfig centre() { return in_mode(2, 6000, 8000, 1500); }

    // A device with these counts on a machine in HPGL line mode, past the
    // start-up's position query, with the wire log cleared.
    void plug(int axes, int buttons, const sim::MachineConfig& config = centre()) {
        unplug_all();
        start_linked(config);
        axis_store_.assign(std::max(axes, 1), 0);
        button_store_.assign(std::max(buttons, 1), 0);
        c = Console{};
        c.num_of_axis = axes;
        c.num_of_buttons = buttons;
        c.axis = axis_store_.data();
        c.button = button_store_.data();
        ASSERT_EQ(pipe2(pipe_, O_NONBLOCK), 0);
        c.joy_fd = pipe_[0];
        testing::internal::CaptureStdout();
        UART_Wait_Ready(CNC_PORT);
        CNC_OUTPUT_COMMANDED_POSITION(CNC_PORT, &c.X, &c.Y, &c.Z);
        UART_Wait_Drain(CNC_PORT);
        testing::internal::GetCapturedStdout();
        settle();
        log().clear();
        logged_ = 0;
    }
    // A 3-axis, 12-button pad: every axis and button the jog reads.
    void plug_pad(const sim::MachineConfig& config = centre()) { plug(3, 12, config); }

    void record(unsigned char type, unsigned char number, short value) {
        js_event event{};
        event.time = ++time_ms_;
        event.value = value;
        event.type = type;
        event.number = number;
        ASSERT_EQ(write(pipe_[1], &event, sizeof event), static_cast<ssize_t>(sizeof event));
    }
    void axis_record(unsigned char number, short value) { record(JS_EVENT_AXIS, number, value); }
    void button_record(unsigned char number, short value) { record(JS_EVENT_BUTTON, number, value); }

    // The device goes away: a read then finds the end of the stream.
    void unplug() {
        if (pipe_[1] >= 0) close(pipe_[1]);
        pipe_[1] = -1;
    }

    // One pass of the loop; the machine is then left to finish its work, as
    // it would while the operator holds the stick.
    PassResult pass() {
        testing::internal::CaptureStdout();
        const int status = Jog_Pass(c);
        PassResult result{status, testing::internal::GetCapturedStdout(), {}};
        settle();
        const Frames all = sent();
        result.frames.assign(all.begin() + static_cast<long>(logged_), all.end());
        logged_ = all.size();
        return result;
    }
    // Passes that must each go on; their motion frames, pass by pass.
    std::vector<Frames> passes(int count) {
        std::vector<Frames> each;
        for (int k = 0; k < count; ++k) {
            const PassResult p = pass();
            EXPECT_EQ(p.status, -1) << "pass " << k << ": " << p.text;
            each.push_back(motions(p.frames));
        }
        return each;
    }
    // An axis pass that sets the step from axis 2, leaving the stick at rest.
    void set_step(short axis2) {
        axis_record(2, axis2);
        const PassResult p = pass();
        ASSERT_EQ(p.status, -1) << p.text;
    }

    // What Write_Status_Line alone writes for the current state.
    std::string status_line() const {
        testing::internal::CaptureStdout();
        Write_Status_Line(c);
        return testing::internal::GetCapturedStdout();
    }

    Console c;
    int pipe_[2] = {-1, -1};

private:
    void unplug_all() {
        for (int& fd : pipe_) {
            if (fd >= 0) close(fd);
            fd = -1;
        }
    }

    std::vector<int> axis_store_;
    std::vector<signed char> button_store_;
    unsigned time_ms_ = 0;
    size_t logged_ = 0;
};
