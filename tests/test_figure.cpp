// The canned figures, judged on the wire: the cube's 44 moves exactly, the
// lettering's structure and telling moves, the circle's points and the
// frames it leaves out; and the HP-GL plot of each, read back by hp2xx.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "Figure.h"
#include "ToolPathPicture.h"
#include "sim_fixture.h"

namespace {

// Pads with zeros on the left: digits(250, 5) gives 00250. The width is a minimum, so a longer
// number keeps all its digits and the frame no longer matches.
std::string digits(int value, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", width, value);
    return text;
}

// Frames are compared in a readable spelling: guillemets around each one, control characters by
// name in braces, and a visible sign for the space.
const std::string MODE_QUERY = "«{ESC}MD:{CR}{SUB}»";
const std::string POSITION_QUERY = "«OC;{CR}{SUB}»";
const std::string ABSOLUTE_POSITION_QUERY = "«@OC;{CR}{SUB}»";

// What one whole CNC_MOVE_XY or CNC_MOVE_Z puts on the line with the machine
// already in HPGL line mode.
std::vector<std::string> xy_move(int x, int y, int vs) {
    // Six frames: the speed, two queries, the plot, two queries. Each coordinate has a fixed 0
    // before its five digits, so 1000 goes out as 001000.
    return {"«VS␠" + digits(vs, 2) + ".0;{CR}{SUB}»",
            MODE_QUERY,
            POSITION_QUERY,
            "«PA␠0" + digits(x, 5) + ",␠0" + digits(y, 5) + ";{CR}{SUB}»",
            MODE_QUERY,
            ABSOLUTE_POSITION_QUERY};
}
std::vector<std::string> z_move(int level, int zd) {
    // The same six steps for a level, with other frames for speed and target. The speed frame
    // carries a NUL after its SUB, the level frame does not.
    return {"«@ZD␠" + digits(zd, 2) + ".0;{CR}{SUB}{NUL}»",
            MODE_QUERY,
            POSITION_QUERY,
            "«@ZA␠" + digits(level, 4) + ";{CR}{SUB}»",
            MODE_QUERY,
            ABSOLUTE_POSITION_QUERY};
}
// A CNC_MOVE_XY whose target the absolute plot refuses: nothing after the first query.
std::vector<std::string> refused_xy_move(int vs) {
    return {"«VS␠" + digits(vs, 2) + ".0;{CR}{SUB}»", MODE_QUERY, POSITION_QUERY};
}

bool starts_move(const std::string& frame) {
    // Built once and kept, as the function runs for each frame. regex_match wants the whole
    // string, hence the closing .* for the rest of the frame.
    static const std::regex speed("«(VS␠\\d\\d\\.0;|@ZD␠\\d\\d\\.0;).*");
    return std::regex_match(frame, speed);
}

// The frames out, cut where each move's speed frame begins.
std::vector<std::vector<std::string>> moves_of(const std::vector<std::string>& frames) {
    std::vector<std::vector<std::string>> moves;
    for (const std::string& frame : frames) {
        // The test for an empty list comes first so that back() has a group to add to, even if the
        // frames do not begin with a speed.
        if (moves.empty() || starts_move(frame)) moves.emplace_back();
        moves.back().push_back(frame);
    }
    return moves;
}

struct Target {
    bool z;
    int a, b;  // a Z level, or X and Y
    // The generated comparison includes b, so a Z target must carry 0 there to equal another.
    bool operator==(const Target&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Target& t) {
    return t.z ? os << "Z " << t.a : os << "XY (" << t.a << ", " << t.b << ")";
}

// The target of one move, read from its «PA» or «@ZA» frame.
std::optional<Target> target_of(const std::vector<std::string>& move) {
    // The groups leave out the fixed leading 0; stoi reads in base 10, so 01000 becomes 1000. The
    // anchors on CR and SUB keep a frame with other bytes from being taken for a target.
    static const std::regex plot("«PA␠0(\\d{5}),␠0(\\d{5});\\{CR\\}\\{SUB\\}»");
    static const std::regex level("«@ZA␠(\\d{4});\\{CR\\}\\{SUB\\}»");
    std::smatch m;
    for (const std::string& frame : move) {
        if (std::regex_match(frame, m, plot)) return Target{false, std::stoi(m[1]), std::stoi(m[2])};
        if (std::regex_match(frame, m, level)) return Target{true, std::stoi(m[1]), 0};
    }
    return std::nullopt;
}

int count_prefix(const std::vector<std::string>& frames, const std::string& prefix) {
    int n = 0;
    // rfind from position 0 finds the prefix at the start of the frame or not at all, and the
    // comparison adds 1 or 0.
    for (const std::string& frame : frames) n += frame.rfind(prefix, 0) == 0;
    return n;
}

}  // namespace

class Figures : public SimulatedMachine {
protected:
    // The machine starts in HPGL line mode, so every move has the same frames.
    void SetUp() override { start_linked(in_mode(2, 0, 0, 0)); }

    template <typename Run>
    void engrave(Run run) {
        testing::internal::CaptureStdout();  // a line end per frame
        run();
        // Ends the capture that was begun above. GoogleTest allows one capture of stdout at a
        // time, so leaving it open would break the next engrave.
        testing::internal::GetCapturedStdout();
    }
    // Starts at -1, which is no position in range, so a 0 found after a figure was really written
    // there.
    int X = -1, Y = -1, Z = -1;
};

// ---------------------------------------------------------------- the cube

struct CubeMove {
    bool z;
    int a, b, speed;
};

// The cube's 44 moves, row by row.
const std::vector<CubeMove> CUBE = {
    {false, 1000, 1000, 60},
    {true, 2999, 0, 40}, {false, 1000, 5000, 60}, {false, 5000, 5000, 60}, {false, 5000, 1000, 60}, {false, 1000, 1000, 60},
    {true, 2900, 0, 40}, {false, 3000, 7000, 60},
    {true, 2999, 0, 40}, {false, 7000, 7000, 60}, {false, 7000, 3000, 60},
    {true, 2900, 0, 40}, {false, 1000, 5000, 60},
    {true, 2999, 0, 40}, {false, 3000, 7000, 60},
    {true, 2900, 0, 40}, {false, 5000, 5000, 60},
    {true, 2999, 0, 40}, {false, 7000, 7000, 60},
    {true, 2900, 0, 40}, {false, 5000, 1000, 60},
    {true, 2999, 0, 40}, {false, 7000, 3000, 60},
    {true, 2900, 0, 40}, {false, 2000, 2500, 60},
    {true, 2999, 0, 40}, {false, 2000, 3000, 60}, {false, 2200, 3000, 60}, {false, 2200, 2500, 60}, {false, 2000, 2500, 60},
    {true, 2900, 0, 40}, {false, 2500, 2500, 60},
    {true, 2999, 0, 40}, {false, 2500, 3000, 60},
    {true, 2900, 0, 40}, {false, 2500, 2750, 60},
    {true, 2999, 0, 40}, {false, 2700, 3000, 60},
    {true, 2900, 0, 40}, {false, 2500, 2750, 60},
    {true, 2999, 0, 40}, {false, 2700, 2500, 60},
    {true, 0, 0, 40}, {false, 0, 0, 80},
};

TEST_F(Figures, CubeMakesItsFortyFourMovesExactly) {
    // The table is indexed below together with the moves, so both sizes are made sure of first.
    ASSERT_EQ(CUBE.size(), 44u);
    engrave([&] { Test_Cube(&X, &Y, &Z); });
    const auto moves = moves_of(sent());
    ASSERT_EQ(moves.size(), 44u);
    for (size_t k = 0; k < CUBE.size(); ++k) {
        const CubeMove& m = CUBE[k];
        // Compares whole groups of frames, so an extra query or a missing one fails just as a
        // wrong target does.
        EXPECT_EQ(moves[k], m.z ? z_move(m.a, m.speed) : xy_move(m.a, m.b, m.speed)) << "move " << k + 1;
    }
    // 26 moves in the plane and 18 level changes make up the 44.
    EXPECT_EQ(count_prefix(sent(), "«PA"), 26);
    EXPECT_EQ(count_prefix(sent(), "«@ZA"), 18);
    // The triple holds what the last query of the last move reported.
    EXPECT_EQ(X, 0);
    EXPECT_EQ(Y, 0);
    EXPECT_EQ(Z, 0);
}

// ---------------------------------------------------------------- the lettering

class Lettering : public Figures {
protected:
    // The machine has to run before the figure can be cut, so the base set-up goes first. Each
    // test then starts from a fresh recording.
    void SetUp() override {
        Figures::SetUp();
        engrave([&] { Test_Lettering(&X, &Y, &Z); });
        moves = moves_of(sent());
        // A move without a target gets (-1, -1) instead of being skipped, so targets[k] still
        // belongs to moves[k].
        for (const auto& move : moves) targets.push_back(target_of(move).value_or(Target{false, -1, -1}));
    }
    std::vector<std::vector<std::string>> moves;
    std::vector<Target> targets;
};

TEST_F(Lettering, MakesNinetyFourWholeMovesAtSpeedSixty) {
    ASSERT_EQ(moves.size(), 94u);
    int xy = 0, z = 0;
    for (size_t k = 0; k < moves.size(); ++k) {
        const Target& t = targets[k];
        // The expected frames are built from the target that the move itself holds, so this proves
        // speed and form, not position. The position is the business of the next two tests. A move
        // without a target fails here, as -1 does not yield the digits of any frame sent.
        EXPECT_EQ(moves[k], t.z ? z_move(t.a, 60) : xy_move(t.a, t.b, 60)) << "move " << k + 1;
        (t.z ? z : xy) += 1;
    }
    EXPECT_EQ(xy, 76);
    EXPECT_EQ(z, 18);
    EXPECT_EQ(count_prefix(sent(), "«PA"), 76);
    EXPECT_EQ(count_prefix(sent(), "«@ZA"), 18);
}

TEST_F(Lettering, TellingMoves) {
    ASSERT_EQ(targets.size(), 94u);
    const std::vector<std::pair<int, Target>> telling = {
        {1, {false, 1000, 4000}}, {2, {true, 2999, 0}},   {3, {false, 2000, 4000}},  {12, {false, 1000, 4000}},
        {13, {true, 2900, 0}},    {14, {false, 2000, 4000}}, {15, {true, 2999, 0}},  {36, {false, 3000, 4000}},
        {38, {false, 3300, 3600}}, {45, {false, 3300, 3600}}, {92, {false, 6000, 4000}}, {93, {true, 0, 0}},
        {94, {false, 0, 0}},
    };
    // The list counts moves from 1, the vector from 0.
    for (const auto& [move, target] : telling) EXPECT_EQ(targets[move - 1], target) << "move " << move;
}

// Nine closed outlines of 10, 12, 6+6, 6+6, 8+4 and 8 moves, each cut at the
// drawing level from its own start corner, joined by travel at 2900.
TEST_F(Lettering, NineClosedOutlinesWithinTheirCells) {
    ASSERT_EQ(targets.size(), 94u);
    struct Outline {
        // Moves at the drawing level, without the travel to the start corner; the last of them
        // must come back to that corner.
        int moves;
        Target start;
        int cell_left, cell_right;
    };
    // The sum fits the totals above: 66 cutting moves, 8 travels, the first approach and the
    // return home make 76 in the plane; 9 times down, 8 times up and the final 0 make 18 levels.
    const std::vector<Outline> outlines = {
        {10, {false, 1000, 4000}, 1000, 2000}, {12, {false, 2000, 4000}, 2000, 3000},
        {6, {false, 3000, 4000}, 3000, 4000},  {6, {false, 3300, 3600}, 3000, 4000},
        {6, {false, 4000, 4000}, 4000, 5000},  {6, {false, 4300, 3600}, 4000, 5000},
        {8, {false, 5000, 4000}, 5000, 6000},  {4, {false, 5400, 3600}, 5000, 6000},
        {8, {false, 6000, 4000}, 6000, 7200},
    };
    // Runs through all the targets in order. Each step takes the ones it expects, so a move too
    // many or too few puts the rest out of place.
    size_t k = 0;
    EXPECT_EQ(targets[k++], outlines[0].start) << "the first move goes to the first outline's corner";
    for (size_t o = 0; o < outlines.size(); ++o) {
        const Outline& outline = outlines[o];
        SCOPED_TRACE("outline " + std::to_string(o + 1));
        EXPECT_EQ(targets[k++], (Target{true, 2999, 0}));
        for (int m = 0; m < outline.moves; ++m, ++k) {
            const Target& t = targets[k];
            ASSERT_FALSE(t.z) << "move " << k + 1;
            EXPECT_GE(t.a, outline.cell_left) << "move " << k + 1;
            EXPECT_LE(t.a, outline.cell_right) << "move " << k + 1;
            EXPECT_GE(t.b, 2000) << "move " << k + 1;
            EXPECT_LE(t.b, 4000) << "move " << k + 1;
        }
        // The loop has moved k past the outline, so k - 1 is its last cutting move.
        EXPECT_EQ(targets[k - 1], outline.start) << "outline not closed at move " << k;
        // There is no travel after the last outline: the level goes straight to 0 and the tool
        // returns to the origin.
        if (o + 1 < outlines.size()) {
            EXPECT_EQ(targets[k++], (Target{true, 2900, 0}));
            EXPECT_EQ(targets[k++], outlines[o + 1].start);
        }
    }
    EXPECT_EQ(targets[k++], (Target{true, 0, 0}));
    EXPECT_EQ(targets[k++], (Target{false, 0, 0}));
    // No move is left over after the return.
    EXPECT_EQ(k, 94u);
}

// ---------------------------------------------------------------- both fixed figures

TEST_F(Figures, EveryFixedMoveIsInRangeAndReturnsZero) {
    // Makes the moves one by one instead of through the figure functions, so the status of each
    // can be seen.
    for (const Figure_Moves figure : {Cube_Moves(), Lettering_Moves()}) {
        for (int k = 0; k < figure.count; ++k) {
            const Figure_Move& move = figure.move[k];
            if (move.z) {
                EXPECT_GE(move.a, 0);
                EXPECT_LE(move.a, 2999);
            } else {
                EXPECT_GE(move.a, 0);
                EXPECT_LE(move.a, 11999);
                EXPECT_GE(move.b, 0);
                EXPECT_LE(move.b, 15999);
            }
            // Set afresh for each move, so that a 0 from the move before cannot count for this
            // one.
            unsigned char status = 255;
            engrave([&] { status = Figure_Make_Move(move, &X, &Y, &Z); });
            EXPECT_EQ(status, 0) << "move " << k + 1;
        }
    }
    // The same verdict from the other end of the line: the machine itself turned nothing down.
    EXPECT_EQ(machine().out_of_range_moves(), 0);
    EXPECT_EQ(machine().refused_frames(), 0);
}

// ---------------------------------------------------------------- the circle

struct CircleCase {
    const char* name;
    int rayon, centre_x, centre_y, z, d, a;
    // Expected XY moves by number: 0 is the start point, i + 1 the point for i.
    std::vector<std::pair<int, std::optional<std::pair<int, int>>>> points;  // nullopt: refused
    // Angle, length and level are checked separately: an angle of 91, a length of 32768 or a level
    // of 3000 holds back its own frame and leaves the rest of the circle as it was.
    bool angle_sent, length_sent, level_sent;
    int plots;  // «PA» frames in all
};
std::ostream& operator<<(std::ostream& os, const CircleCase& c) { return os << c.name; }

class CircleRun : public Figures, public ::testing::WithParamInterface<CircleCase> {};

TEST_P(CircleRun, PointsAndParameters) {
    const CircleCase& c = GetParam();
    engrave([&] { Circle(CNC_PORT, c.rayon, &X, &Y, &Z, 60, c.centre_x, c.centre_y, 40, c.z, c.d, c.a); });
    const std::vector<std::string> frames = sent();
    EXPECT_EQ(count_prefix(frames, "«PA"), c.plots);

    // The start move, then the parameters and the level with no mode change
    // or query around them, then one move per point.
    auto moves = moves_of(frames);
    // The two groups are indexed from here on, so a shorter run must stop the test.
    ASSERT_GE(moves.size(), 2u);
    // The angle and length frames do not begin a move, so moves_of has put them at the end of the
    // start move. What follows its six frames is therefore the settings; min keeps the range valid
    // if the move was shorter.
    std::vector<std::string> settings(moves[0].begin() + std::min<size_t>(moves[0].size(), 6), moves[0].end());
    std::vector<std::string> expected_settings;
    if (c.angle_sent) expected_settings.push_back("«@CA␠" + digits(c.a, 2) + ";{CR}{SUB}»");
    if (c.length_sent) expected_settings.push_back("«@CL␠" + digits(c.d, 5) + ";{CR}{SUB}{NUL}»");
    EXPECT_EQ(settings, expected_settings);
    // The speed for the level goes out even when the level itself is refused.
    std::vector<std::string> level = {"«@ZD␠40.0;{CR}{SUB}{NUL}»"};
    if (c.level_sent) level.push_back("«@ZA␠" + digits(c.z, 4) + ";{CR}{SUB}»");
    EXPECT_EQ(moves[1], level);
    // With the level group gone and the settings cut off, which were copied out before, the list
    // holds plain point moves and its index is the move number of the case.
    moves.erase(moves.begin() + 1);
    moves[0].resize(std::min<size_t>(moves[0].size(), 6));

    ASSERT_EQ(moves.size(), 65u) << "the start point and 64 points";
    for (const auto& [number, point] : c.points) {
        const auto& move = moves[number];
        if (point)
            EXPECT_EQ(move, xy_move(point->first, point->second, 60)) << "move " << number;
        else
            EXPECT_EQ(move, refused_xy_move(60)) << "move " << number << " should be refused";
    }
}

namespace {
std::vector<std::pair<int, std::optional<std::pair<int, int>>>> all_at(int x, int y) {
    std::vector<std::pair<int, std::optional<std::pair<int, int>>>> points;
    // Radius 0 puts the start point and all 64 points on the centre, and each is still sent.
    for (int k = 0; k < 65; ++k) points.push_back({k, std::pair{x, y}});
    return points;
}
}  // namespace

// The point for i lies at i / 10 radians and is truncated after the centre is added. For radius
// 1000 and i = 1 that is 5995.004 and 5099.83, so (5995, 5099). i = 63 is 6.3 radians, just past a
// full turn, which gives (5999, 5016). With the centre at 0 and radius 100, the plots are the
// start point, i = 0 to 15 and i = 63, 18 in all; with radius 10 they are the start point, i = 0
// to 16, 62 and 63, 20 in all.
INSTANTIATE_TEST_SUITE_P(
    Circles, CircleRun,
    ::testing::Values(
        CircleCase{"Radius1000",
                   1000, 5000, 5000, 2999, 100, 45,
                   {{0, std::pair{6000, 5000}}, {1, std::pair{6000, 5000}}, {2, std::pair{5995, 5099}},
                    {64, std::pair{5999, 5016}}},
                   true, true, true, 65},
        CircleCase{"RadiusZeroStaysAtTheCentre", 0, 5000, 5000, 2999, 100, 45, all_at(5000, 5000), true, true, true,
                   65},
        // i = 16: (-2.92…, 99.9…) truncates to (-2, 99), which the plot refuses; the circle goes on.
        CircleCase{"PointLeftOfTheRangeRefused",
                   100, 0, 0, 2999, 100, 45,
                   {{16, std::pair{7, 99}}, {17, std::nullopt}, {18, std::nullopt}, {64, std::pair{99, 1}}},
                   true, true, true, 16 + 1 + 1},
        // Radius 10: i = 16 gives (-0.29…, 9.99…) and i = 62 (9.96…, -0.83…); both truncate
        // to 0 on the negative side and are sent.
        CircleCase{"JustBelowZeroTruncatesToZero",
                   10, 0, 0, 2999, 100, 45,
                   {{17, std::pair{0, 9}}, {18, std::nullopt}, {63, std::pair{9, 0}}, {64, std::pair{9, 0}}},
                   true, true, true, 20},
        CircleCase{"Angle91SendsNoAngle", 1000, 5000, 5000, 2999, 100, 91, {{2, std::pair{5995, 5099}}}, false, true,
                   true, 65},
        CircleCase{"LengthAbove32767SendsNoLength", 1000, 5000, 5000, 2999, 32768, 45, {{2, std::pair{5995, 5099}}},
                   true, false, true, 65},
        CircleCase{"LevelAbove2999SendsNoLevel", 1000, 5000, 5000, 3000, 100, 45, {{2, std::pair{5995, 5099}}}, true,
                   true, false, 65}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the plots, read by hp2xx

namespace {

// Runs a command and returns its standard output and error together.
std::string run(const std::string& command, int& status) {
    std::string output;
    // The shell joins standard error to the pipe, so messages of both kinds can be searched and
    // shown.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return output;
    }
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    // Called after the output has been read to its end, since a command facing a full pipe would
    // wait for a reader. The value is the wait status, which is 0 when the command exited with 0.
    status = pclose(pipe);
    return output;
}

struct Extent {
    int x0, y0, x1, y1;
    bool operator==(const Extent&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Extent& e) {
    return os << "(" << e.x0 << ", " << e.y0 << ") ... (" << e.x1 << ", " << e.y1 << ")";
}

}  // namespace

struct PlotCase {
    const char* name;
    // The signature of Test_Cube and Test_Lettering, so that both fit without a wrapper.
    void (*figure)(int* X, int* Y, int* Z);
    Extent extent;  // of the cut strokes, in plotter units
};
std::ostream& operator<<(std::ostream& os, const PlotCase& c) { return os << c.name; }

class HpglPlot : public Figures, public ::testing::WithParamInterface<PlotCase> {};

// hp2xx reads the plot with every instruction understood and reports the
// extent of what the pen drew: "Coordinate range: (x0, y0) ... (x1, y1)".
TEST_P(HpglPlot, Hp2xxRendersItWithTheFiguresExtent) {
    const PlotCase& c = GetParam();
    int status = 0;
    run("command -v hp2xx", status);
    // A missing program fails the test instead of skipping it, so the plots cannot go unchecked
    // unnoticed.
    if (status != 0) FAIL() << "hp2xx is not on PATH: install Debian's hp2xx (apt-get install hp2xx) to check the plots";

    engrave([&] { c.figure(&X, &Y, &Z); });
    const sim::ToolPathPicture picture(machine().tool_path());
    // The file names are appended directly, as TempDir ends in a separator.
    const std::string dir = testing::TempDir();
    const std::string plot = dir + "jorvane_" + c.name + ".plt";
    const std::string png = dir + "jorvane_" + c.name + ".png";
    ASSERT_TRUE(picture.save_hpgl(plot));
    // A picture left by an earlier run would satisfy the size check at the end even if hp2xx wrote
    // nothing.
    std::remove(png.c_str());

    // Input comes from /dev/null so that hp2xx cannot wait for a key, and the quotes keep a path
    // with spaces in one piece.
    const std::string output = run("hp2xx -m png -f '" + png + "' '" + plot + "' < /dev/null", status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("HPGL command(s) ignored: 0"), std::string::npos) << output;
    std::smatch m;
    const std::regex range(R"(Coordinate range: \((-?\d+), (-?\d+)\) \.\.\. \((-?\d+), (-?\d+)\))");
    // Must succeed before the groups are used: stoi throws on an empty match.
    ASSERT_TRUE(std::regex_search(output, m, range)) << output;
    EXPECT_EQ((Extent{std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])}), c.extent);
    // Opened at the end, so tellg gives the size. For a file that could not be opened it gives -1,
    // so one check covers both a missing and an empty picture.
    std::ifstream rendered(png, std::ios::binary | std::ios::ate);
    EXPECT_GT(static_cast<long>(rendered.tellg()), 0) << "hp2xx wrote no picture to " << png;
}

// Fixes the other arguments of Circle so that it fits the figure pointer of PlotCase.
void Circle_Radius1000(int* X, int* Y, int* Z) { Circle(CNC_PORT, 1000, X, Y, Z, 60, 5000, 5000, 60, 2999, 100, 45); }

// Travel is not part of the extent, so the return to (0, 0) does not widen it. The circle is
// uneven because of truncation: its top, at i = 16, is 5999.57 and becomes 5999, while its left
// edge, at i = 31, is 4000.86 and becomes 4000. The right edge is exactly 6000, the start point.
INSTANTIATE_TEST_SUITE_P(Figures, HpglPlot,
                         ::testing::Values(PlotCase{"cube", Test_Cube, {1000, 1000, 7000, 7000}},
                                           PlotCase{"lettering", Test_Lettering, {1000, 2000, 7200, 4000}},
                                           // cut from the start point (6000, 5000) round to i = 63
                                           PlotCase{"circle", Circle_Radius1000, {4000, 4000, 6000, 5999}}),
                         [](const auto& info) { return std::string(info.param.name); });
