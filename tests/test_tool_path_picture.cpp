// The picture of a tool path: which segments count as cut, how strokes are
// joined, the HP-GL plot of the cut ones, and the sheet's orientation.
#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "ToolPathPicture.h"

namespace {

using sim::ToolPathPicture;
using sim::ToolPoint;
using Point = ToolPathPicture::Point;

std::vector<ToolPoint> path(std::initializer_list<std::initializer_list<int>> points) {
    std::vector<ToolPoint> out;
    for (const auto& p : points) {
        auto it = p.begin();
        const int x = it[0], y = it[1], z = it[2];
        out.push_back({0, x, y, z});
    }
    return out;
}

struct StrokeCase {
    const char* name;
    std::vector<ToolPoint> path;
    int surface;
    // Each stroke as 'C' (cut) or 'T' (travel) and its points.
    std::vector<std::pair<char, std::vector<Point>>> strokes;
};
std::ostream& operator<<(std::ostream& os, const StrokeCase& c) { return os << c.name; }

class Strokes : public ::testing::TestWithParam<StrokeCase> {};

TEST_P(Strokes, SplitByDepth) {
    const StrokeCase& c = GetParam();
    const ToolPathPicture picture(c.path, c.surface);
    std::vector<std::pair<char, std::vector<Point>>> got;
    for (const auto& stroke : picture.strokes()) got.push_back({stroke.engraved ? 'C' : 'T', stroke.points});
    ASSERT_EQ(got.size(), c.strokes.size());
    for (size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(got[k].first, c.strokes[k].first) << "stroke " << k;
        EXPECT_EQ(got[k].second, c.strokes[k].second) << "stroke " << k;
    }
}

constexpr int TRAVEL = ToolPathPicture::kTravelLevel;

INSTANTIATE_TEST_SUITE_P(
    Paths, Strokes,
    ::testing::Values(
        // the figures' levels: cut at 2999, travel at 2900 and at 0
        StrokeCase{"DrawingLevelIsCut",
                   path({{0, 0, 0}, {100, 0, 0}, {100, 0, 2999}, {200, 0, 2999}, {200, 0, 2900}, {300, 0, 2900}}),
                   TRAVEL,
                   {{'T', {{0, 0}, {100, 0}}}, {'C', {{100, 0}, {200, 0}}}, {'T', {{200, 0}, {300, 0}}}}},
        StrokeCase{"JustBelowTheSurfaceIsCut", path({{0, 0, 2901}, {0, 100, 2901}}), TRAVEL,
                   {{'C', {{0, 0}, {0, 100}}}}},
        StrokeCase{"AtTheSurfaceIsNotCut", path({{0, 0, 2900}, {0, 100, 2900}}), TRAVEL, {{'T', {{0, 0}, {0, 100}}}}},
        StrokeCase{"SurfaceIsAParameter", path({{0, 0, 2900}, {0, 100, 2900}}), 0, {{'C', {{0, 0}, {0, 100}}}}},
        // a change of depth that stays in the work does not break the line
        StrokeCase{"DeeperMidStrokeKeepsOneStroke",
                   path({{0, 0, 2999}, {100, 0, 2999}, {100, 0, 2950}, {100, 100, 2950}}), TRAVEL,
                   {{'C', {{0, 0}, {100, 0}, {100, 100}}}}},
        StrokeCase{"ZAloneDrawsNothing", path({{5, 5, 0}, {5, 5, 2999}, {5, 5, 0}}), TRAVEL, {}},
        // the axis initialisation moves X, Y and Z at once: it cuts nothing
        StrokeCase{"HomingFromTheWorkIsTravel", path({{100, 100, 2999}, {0, 0, 0}}), TRAVEL,
                   {{'T', {{100, 100}, {0, 0}}}}},
        StrokeCase{"EmptyPath", {}, TRAVEL, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToolPathPicturePlot, CutStrokesOnlyInAbsolutePlotterUnits) {
    const ToolPathPicture picture(path({{0, 0, 0},
                                        {1000, 1000, 0},
                                        {1000, 1000, 2999},
                                        {1000, 5000, 2999},
                                        {5000, 5000, 2999},
                                        {5000, 5000, 2900},
                                        {3000, 7000, 2900},
                                        {3000, 7000, 2999},
                                        {7000, 7000, 2999},
                                        {7000, 7000, 0},
                                        {0, 0, 0}}));
    EXPECT_EQ(picture.hpgl(),
              "IN;SP1;PA;\n"
              "PU1000,1000;PD1000,5000,5000,5000;\n"
              "PU3000,7000;PD7000,7000;\n"
              "PU;SP0;\n");
}

TEST(ToolPathPicturePlot, NothingCutIsAnEmptyPlot) {
    EXPECT_EQ(ToolPathPicture(path({{0, 0, 0}, {100, 100, 0}})).hpgl(), "IN;SP1;PA;\nPU;SP0;\n");
}

// The sheet is the working range with Y upwards: a cut line going up in
// machine Y goes up the picture, and the axes carry machine units.
TEST(ToolPathPictureSvg, YRunsUpAndTheAxesAreLabelled) {
    const std::string svg = ToolPathPicture(path({{0, 0, 2999}, {0, 15999, 2999}, {11999, 15999, 2999}})).svg("t", "c");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(svg, m, std::regex(R"re(<polyline points="(\d+),(\d+) (\d+),(\d+) (\d+),(\d+)")re")))
        << svg;
    const int x0 = std::stoi(m[1]), y0 = std::stoi(m[2]), x1 = std::stoi(m[3]), y1 = std::stoi(m[4]);
    const int x2 = std::stoi(m[5]), y2 = std::stoi(m[6]);
    EXPECT_EQ(x0, x1);
    EXPECT_EQ(y0 - y1, 15999) << "machine Y 0 lies below Y 15999 on the sheet";
    EXPECT_EQ(x2 - x1, 11999);
    EXPECT_EQ(y2, y1);
    // the sheet's rectangle spans exactly the working range
    EXPECT_TRUE(std::regex_search(svg, m, std::regex(R"re(<rect x="(\d+)" y="(\d+)" width="11999" height="15999")re")))
        << svg;
    EXPECT_EQ(std::stoi(m[1]), x0);
    EXPECT_EQ(std::stoi(m[2]), y1);
    for (const char* label : {">0<", ">10000<", ">14000<", "X (machine units)", "Y (machine units)"})
        EXPECT_NE(svg.find(label), std::string::npos) << label;
}

}  // namespace
