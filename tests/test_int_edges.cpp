// Arguments at the ends of the int range, where arithmetic on them would
// overflow: each case here is a fault fuzzing found, kept as its own check.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>

#include "Figure.h"
#include "sim_fixture.h"

struct CircleEdgeCase {
    const char* name;
    int rayon, PosX, PosY;
};
inline std::ostream& operator<<(std::ostream& os, const CircleEdgeCase& c) { return os << c.name; }

class CircleAtIntEdges : public SimulatedMachine, public ::testing::WithParamInterface<CircleEdgeCase> {};

// Every point of these circles lies far outside the working range, so no
// plot may go out; a sum that wrapped round could land at X 0 and be sent.
TEST_P(CircleAtIntEdges, SendsNoPlot) {
    const CircleEdgeCase& c = GetParam();
    start_linked(in_mode(2));
    int x = 0, y = 0, z = 0;
    testing::internal::CaptureStdout();
    Circle(CNC_PORT, c.rayon, &x, &y, &z, 60, c.PosX, c.PosY, 40, 1000, 100, 10);
    testing::internal::GetCapturedStdout();
    settle();
    for (const std::string& frame : sent()) EXPECT_EQ(frame.rfind("«PA", 0), std::string::npos) << frame;
    EXPECT_EQ(machine().out_of_range_moves(), 0);
    EXPECT_EQ(UART_Link_Fault(), UART_FAULT_NONE);
}

INSTANTIATE_TEST_SUITE_P(
    Circles, CircleAtIntEdges,
    ::testing::Values(
        // INT_MIN + INT_MIN is -2^32, which wraps to 0: the start point would be X 0.
        CircleEdgeCase{"StartWrapsToZero", INT_MIN, INT_MIN, 5000},
        CircleEdgeCase{"LargeRadiusAndCentre", 1246382666, 1246382666, 1246382666},
        CircleEdgeCase{"NegativeRadiusPastTheEnd", INT_MIN, INT_MAX, INT_MAX}),
    [](const auto& info) { return std::string(info.param.name); });
