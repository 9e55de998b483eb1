// The figure runner: its command line, the refused port, a machine that stops
// answering part-way, and the progress of a whole figure.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "FigureRunner.h"
#include "sim_fixture.h"

namespace {

struct ArgsCase {
    const char* name;
    std::vector<std::string> args;  // after the program name
    bool ok;
    FigureRequest expected;         // when ok
    const char* error_contains;     // when not
};
std::ostream& operator<<(std::ostream& os, const ArgsCase& c) { return os << c.name; }

FigureRequest circle(int radius, int cx, int cy, int z, int vs, int zd, int segment, int angle) {
    FigureRequest r;
    r.kind = FigureRequest::Kind::Circle;
    r.radius = radius;
    r.centre_x = cx;
    r.centre_y = cy;
    r.z = z;
    r.vs = vs;
    r.zd = zd;
    r.segment = segment;
    r.angle = angle;
    return r;
}
FigureRequest of_kind(FigureRequest::Kind kind) {
    FigureRequest r;
    r.kind = kind;
    return r;
}

class FigureArgs : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(FigureArgs, Parse) {
    const ArgsCase& c = GetParam();
    std::vector<std::string> words = {"jorvane-figure"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    FigureRequest got;
    std::string error;
    const bool ok = Parse_Figure_Request(static_cast<int>(argv.size()), argv.data(), 1, got, error);
    ASSERT_EQ(ok, c.ok) << error;
    if (!ok) {
        EXPECT_NE(error.find(c.error_contains), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
        return;
    }
    EXPECT_EQ(got.kind, c.expected.kind);
    EXPECT_EQ(got.radius, c.expected.radius);
    EXPECT_EQ(got.centre_x, c.expected.centre_x);
    EXPECT_EQ(got.centre_y, c.expected.centre_y);
    EXPECT_EQ(got.z, c.expected.z);
    EXPECT_EQ(got.vs, c.expected.vs);
    EXPECT_EQ(got.zd, c.expected.zd);
    EXPECT_EQ(got.segment, c.expected.segment);
    EXPECT_EQ(got.angle, c.expected.angle);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, FigureArgs,
    ::testing::Values(
        ArgsCase{"Cube", {"cube"}, true, of_kind(FigureRequest::Kind::Cube), ""},
        ArgsCase{"Lettering", {"lettering"}, true, of_kind(FigureRequest::Kind::Lettering), ""},
        ArgsCase{"CircleDefaults", {"circle"}, true, circle(3000, 6000, 8000, 2999, 60, 60, 100, 10), ""},
        ArgsCase{"CircleEveryOption",
                 {"circle", "--radius", "1000", "--centre", "5000", "4000", "--z", "2950", "--vs", "30", "--zd", "20",
                  "--segment", "50", "--angle", "90"},
                 true, circle(1000, 5000, 4000, 2950, 30, 20, 50, 90), ""},
        ArgsCase{"NoName", {}, false, {}, "no figure named"},
        ArgsCase{"UnknownName", {"square"}, false, {}, "unknown figure \"square\""},
        ArgsCase{"CubeTakesNoOptions", {"cube", "--radius", "5"}, false, {}, "takes no options"},
        ArgsCase{"UnknownOption", {"circle", "--colour", "red"}, false, {}, "unknown option \"--colour\""},
        ArgsCase{"MissingValue", {"circle", "--radius"}, false, {}, "none was given"},
        ArgsCase{"NotANumber", {"circle", "--radius", "12a"}, false, {}, "not \"12a\""},
        // the level and speeds must fit their frames: the operations would drop digits
        ArgsCase{"LevelAboveTheRange", {"circle", "--z", "3000"}, false, {}, "--z wants a whole number from 0 to 2999"},
        ArgsCase{"NegativeLevel", {"circle", "--z", "-1"}, false, {}, "--z"},
        ArgsCase{"ThreeDigitSpeed", {"circle", "--vs", "100"}, false, {}, "--vs wants a whole number from 1 to 99"},
        ArgsCase{"AngleAbove90", {"circle", "--angle", "91"}, false, {}, "from 0 to 90"},
        ArgsCase{"CentreWantsTwoValues", {"circle", "--centre", "5000"}, false, {}, "--centre (Y)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

class Runner : public SimulatedMachine {
protected:
    // Runs a figure as the program does; returns its status, with the
    // messages it wrote kept in `messages`.
    int run(FigureRequest::Kind kind) {
        char* text = nullptr;
        size_t size = 0;
        FILE* stream = open_memstream(&text, &size);
        testing::internal::CaptureStdout();
        const int status = Run_Figure(of_kind(kind), "jorvane-figure", stream);
        testing::internal::GetCapturedStdout();
        fclose(stream);
        messages = std::string(text, size);
        free(text);
        return status;
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        size_t from = 0;
        for (size_t end; (end = messages.find('\n', from)) != std::string::npos; from = end + 1)
            out.push_back(messages.substr(from, end - from));
        return out;
    }
    std::string messages;
};

TEST_F(Runner, RefusedPortIsOneLineAndStatusThree) {
    sim::SimBus::Options options;
    options.grant_refused = true;
    start(options);
    EXPECT_EQ(run(FigureRequest::Kind::Cube), FIGURE_EXIT_NO_PORT);
    ASSERT_EQ(lines().size(), 1u) << messages;
    EXPECT_NE(messages.find("0x3F8"), std::string::npos) << messages;
    EXPECT_NE(messages.find("setcap cap_sys_rawio+ep jorvane-figure"), std::string::npos) << messages;
    EXPECT_EQ(bus().ungranted_accesses(), 0u);
    EXPECT_TRUE(sent().empty());
}

// The whole cube: the first query, then one line per change of level, and
// the position the last query reported.
TEST_F(Runner, WholeFigureReportsEachStroke) {
    EXPECT_EQ(run(FigureRequest::Kind::Cube), 0);
    const std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 1u + 18u + 1u) << messages;
    EXPECT_EQ(got.front(), "jorvane-figure: cube in oblique view with a two-letter label, 44 moves, from X 0, Y 0, Z 0");
    EXPECT_EQ(got[1], "jorvane-figure: move 2/44: Z 2999 at X 1000, Y 1000");
    EXPECT_EQ(got[18], "jorvane-figure: move 43/44: Z 0 at X 2700, Y 2500");
    EXPECT_EQ(got.back(), "jorvane-figure: cube engraved; the tool is at X 0, Y 0, Z 0");
    EXPECT_EQ(sent().front(), "«OC;{CR}{SUB}»") << "the position is read once before the first move";
}

struct FaultCase {
    const char* name;
    FigureRequest::Kind kind;
    int frame;  // CTS stays dropped from this frame on
    const char* where;
};
std::ostream& operator<<(std::ostream& os, const FaultCase& c) { return os << c.name; }

class RunnerFault : public Runner, public ::testing::WithParamInterface<FaultCase> {};

// A machine that stops raising CTS: the runner stops at that move with one
// line naming the fault and the port, status 2, and nothing more is sent.
TEST_P(RunnerFault, StopsWithOneLine) {
    const FaultCase& c = GetParam();
    machine().inject({sim::Fault::Kind::CtsStuckLow, c.frame});
    EXPECT_EQ(run(c.kind), FIGURE_EXIT_MACHINE_FAULT);
    const std::vector<std::string> got = lines();
    ASSERT_FALSE(got.empty());
    const std::string& last = got.back();
    EXPECT_NE(last.find(std::string("stopped ") + c.where), std::string::npos) << messages;
    EXPECT_NE(last.find(UART_Fault_Text(UART_FAULT_READY)), std::string::npos) << last;
    EXPECT_NE(last.find("0x3F8"), std::string::npos) << last;
    EXPECT_EQ(messages.find("engraved"), std::string::npos) << messages;
    EXPECT_EQ(machine().frames_taken(), c.frame) << "nothing after the fault";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RunnerFault,
    ::testing::Values(
        // frame 1 is the first position query
        FaultCase{"BeforeTheFirstMove", FigureRequest::Kind::Cube, 0, "before the first move"},
        // 1 query; the first move: «VS», mode query, «LM» (the machine starts in local mode), «OC», «PA»,
        // mode query, «@OC»; the second move's «@ZD» is frame 9
        FaultCase{"CubeSecondMove", FigureRequest::Kind::Cube, 8, "after move 2 of 44"},
        FaultCase{"Lettering", FigureRequest::Kind::Lettering, 40, "after move"},
        FaultCase{"Circle", FigureRequest::Kind::Circle, 30, "during the circle"}),
    [](const auto& info) { return std::string(info.param.name); });
