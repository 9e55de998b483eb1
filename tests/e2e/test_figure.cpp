// The real jorvane-figure under jorvane-emu: each figure engraves what the
// pictures in docs/figures show, a refused port and a machine that stops
// answering end it with one line and their statuses; and a jog session of
// the real jorvane leaves its picture too.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "emu_run.h"

namespace {

std::string read_text(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

int count_prefix(const std::vector<std::string>& frames, const std::string& prefix) {
    int n = 0;
    for (const std::string& frame : frames) n += frame.rfind(prefix, 0) == 0;
    return n;
}

// The native runner of this build, and the i386 one beside the i386 jorvane.
std::vector<e2e::Binary> figure_binaries() {
    std::string i386 = JORVANE_I386_PATH;
    if (!i386.empty()) i386 = i386.substr(0, i386.rfind('/') + 1) + "figure/jorvane-figure";
    if (!i386.empty() && access(i386.c_str(), X_OK) != 0) i386.clear();
    return {{"native", JORVANE_FIGURE_PATH}, {"i386", i386}};
}

// A figure reads no joystick; the end only bounds a run that hangs.
const char* const kNoJoystick = "at 600s end\n";

}  // namespace

class EmulatedFigure : public ::testing::TestWithParam<e2e::Binary> {
protected:
    void SetUp() override {
        if (GetParam().path.empty())
            GTEST_SKIP() << "no " << GetParam().name << " jorvane-figure: configure with -DJORVANE_I386_BINARY=PATH";
    }
    e2e::EmuRun engrave(const std::vector<std::string>& args, const std::vector<std::string>& options = {}) {
        return e2e::run_emulated(GetParam().path, kNoJoystick, options, 120, args);
    }
    std::string temp(const std::string& name) const {
        return testing::TempDir() + "jorvane-figure-" + GetParam().name + "-" + name;
    }
};

// The three plots of docs/figures, made again by this build's binary.
TEST_P(EmulatedFigure, EngravesWhatTheDocsShow) {
    struct Figure {
        const char* name;
        std::vector<std::string> args;
        int plots, levels;  // «PA» and «@ZA» frames
    };
    const std::vector<Figure> figures = {
        {"cube", {"cube"}, 26, 18},
        {"lettering", {"lettering"}, 76, 18},
        {"circle", {"circle", "--radius", "3000", "--centre", "6000", "8000"}, 65, 1},
    };
    for (const Figure& figure : figures) {
        SCOPED_TRACE(figure.name);
        const std::string plot = temp(std::string(figure.name) + ".plt");
        std::remove(plot.c_str());
        const e2e::EmuRun run = engrave(figure.args, {"--hpgl", plot});
        ASSERT_FALSE(run.timed_out);
        EXPECT_EQ(run.status, 0) << run.summary;
        EXPECT_EQ(count_prefix(run.frames_out(), "«PA"), figure.plots);
        EXPECT_EQ(count_prefix(run.frames_out(), "«@ZA"), figure.levels);
        EXPECT_EQ(run.summary_field("out of range"), "0");
        EXPECT_NE(run.summary.find(std::string("jorvane-figure: ") + figure.name + " engraved"), std::string::npos)
            << run.summary;
        EXPECT_EQ(read_text(plot), read_text(std::string(JORVANE_SOURCE_DIR "/docs/figures/") + figure.name + ".plt"))
            << "docs/figures/make.sh makes the pictures again";
    }
}

TEST_P(EmulatedFigure, RefusedPortIsOneLineAndStatusThree) {
    const e2e::EmuRun run = engrave({"cube"}, {"--refuse-ports"});
    EXPECT_EQ(run.status, 3) << run.summary;
    EXPECT_NE(run.summary.find("jorvane-figure: no access to the serial port's I/O ports 0x3F8-0x3FF: run as root, or "
                               "give the binary the raw-I/O capability (setcap cap_sys_rawio+ep jorvane-figure)\n"),
              std::string::npos)
        << run.summary;
    EXPECT_TRUE(run.frames_out().empty());
}

// CTS stays dropped from the eleventh frame on: the runner stops in the
// second move, says so in one line, and nothing more goes out.
TEST_P(EmulatedFigure, StoppedMachineEndsTheFigureWithStatusTwo) {
    const e2e::EmuRun run = engrave({"cube"}, {"--fault", "cts-low@10"});
    EXPECT_EQ(run.status, 2) << run.summary;
    EXPECT_NE(run.summary.find("jorvane-figure: stopped after move 2 of 44: the machine never raised CTS (ready) "
                               "(serial port 0x3F8); check that the machine is on and cabled, then run the figure again\n"),
              std::string::npos)
        << run.summary;
    EXPECT_EQ(run.summary.find("engraved"), std::string::npos) << run.summary;
    EXPECT_LE(run.frames_out().size(), 11u);
}

INSTANTIATE_TEST_SUITE_P(Binaries, EmulatedFigure, ::testing::ValuesIn(figure_binaries()), e2e::binary_name);

class JogPicture : public e2e::EmulatedJorvane {};

// The tool goes into the work with button 3 at the largest step, then the
// stick cuts 6552 along X and 3276 up Y: the plot holds that one stroke.
TEST_P(JogPicture, JogSessionLeavesItsPicture) {
    const std::string plot = testing::TempDir() + "jorvane-jog-" + GetParam().name + ".plt";
    const std::string svg = testing::TempDir() + "jorvane-jog-" + GetParam().name + ".svg";
    std::remove(plot.c_str());
    std::remove(svg.c_str());
    const e2e::EmuRun run = this->run(
        "at 0.1 enter\n"
        "at 0.2 axis 2 32767\n"
        "at 0.3 button 3 1\n"
        "at 0.31 button 3 0\n"
        "at 0.5 axis 0 32767\n"
        "at 2.0 axis 0 0\n"
        "at 2.1 axis 1 -32767\n"
        "at 3.5 axis 1 0\n"
        "at 4 end\n",
        {"--svg", svg, "--hpgl", plot});
    EXPECT_EQ(run.status, 0) << run.summary;
    EXPECT_EQ(read_text(plot), "IN;SP1;PA;\nPU0,0;PD3276,0,6552,0,6552,3276;\nPU;SP0;\n") << run.summary;
    EXPECT_NE(read_text(svg).find("<polyline points="), std::string::npos);
}

E2E_FOR_EACH_BINARY(JogPicture);
