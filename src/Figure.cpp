// Canned figures. Each move is a whole CNC_MOVE_XY or CNC_MOVE_Z with its
// speed, mode changes and position queries; every Status code is ignored and
// the figure goes on with its next move.
#include "Figure.h"

#include <climits>
#include <cmath>

#include "CNC.h"
#include "CNC_MOVE.h"

namespace {

// Z levels: strokes are cut at the drawing level, the tool travels between
// them at the travel level, and each figure ends at level 0.
constexpr int DRAW = 2999;
constexpr int TRAVEL = 2900;
constexpr int PARK = 0;

using Move = Figure_Move;

constexpr Move xy(int x, int y, unsigned char vs) { return {false, x, y, vs}; }
constexpr Move z(int level, unsigned char zd) { return {true, level, 0, zd}; }

template <int N>
constexpr Figure_Moves moves_of(const Move (&moves)[N]) {
    return {moves, N};
}

void run(Figure_Moves moves, int* X, int* Y, int* Z) {
    for (int k = 0; k < moves.count; ++k) Figure_Make_Move(moves.move[k], X, Y, Z);
}

// The cube in oblique view: a front square 1000..5000, the back face moved by
// 2000 on both axes, three receding edges, and a two-letter label.
constexpr unsigned char CUBE_XY = 60, CUBE_Z = 40, CUBE_LAST = 80;
constexpr Move CUBE[] = {
    xy(1000, 1000, CUBE_XY),                                                   // 1: start corner
    z(DRAW, CUBE_Z),     xy(1000, 5000, CUBE_XY), xy(5000, 5000, CUBE_XY),     // 2-6: front face
    xy(5000, 1000, CUBE_XY), xy(1000, 1000, CUBE_XY),
    z(TRAVEL, CUBE_Z),   xy(3000, 7000, CUBE_XY),                              // 7-8
    z(DRAW, CUBE_Z),     xy(7000, 7000, CUBE_XY), xy(7000, 3000, CUBE_XY),     // 9-11: back face
    z(TRAVEL, CUBE_Z),   xy(1000, 5000, CUBE_XY),                              // 12-13
    z(DRAW, CUBE_Z),     xy(3000, 7000, CUBE_XY),                              // 14-15: top left edge
    z(TRAVEL, CUBE_Z),   xy(5000, 5000, CUBE_XY),                              // 16-17
    z(DRAW, CUBE_Z),     xy(7000, 7000, CUBE_XY),                              // 18-19: top right edge
    z(TRAVEL, CUBE_Z),   xy(5000, 1000, CUBE_XY),                              // 20-21
    z(DRAW, CUBE_Z),     xy(7000, 3000, CUBE_XY),                              // 22-23: bottom right edge
    z(TRAVEL, CUBE_Z),   xy(2000, 2500, CUBE_XY),                              // 24-25: to the label
    z(DRAW, CUBE_Z),     xy(2000, 3000, CUBE_XY), xy(2200, 3000, CUBE_XY),     // 26-30: first letter
    xy(2200, 2500, CUBE_XY), xy(2000, 2500, CUBE_XY),
    z(TRAVEL, CUBE_Z),   xy(2500, 2500, CUBE_XY),                              // 31-32
    z(DRAW, CUBE_Z),     xy(2500, 3000, CUBE_XY),                              // 33-34: second letter's stroke
    z(TRAVEL, CUBE_Z),   xy(2500, 2750, CUBE_XY),                              // 35-36
    z(DRAW, CUBE_Z),     xy(2700, 3000, CUBE_XY),                              // 37-38: upper diagonal
    z(TRAVEL, CUBE_Z),   xy(2500, 2750, CUBE_XY),                              // 39-40
    z(DRAW, CUBE_Z),     xy(2700, 2500, CUBE_XY),                              // 41-42: lower diagonal
    z(PARK, CUBE_Z),     xy(0, 0, CUBE_LAST),                                  // 43-44
};
static_assert(sizeof CUBE / sizeof CUBE[0] == 44);

// Six block letters, F E D O A T, between Y 2000 and 4000 in cells 1000 wide
// (the last 1200). Each outer outline starts and ends at its cell's top left
// corner; D, O and A have a counter drawn right after the outer outline.
// Neighbours never share an edge, so the cut letters stay apart: E, D and O
// end 200 short of the next cell, and the bars of F and T are slanted where
// they reach a neighbour's corner.
constexpr unsigned char L = 60;
constexpr Move LETTERING[] = {
    xy(1000, 4000, L),
    // F, 10 moves
    z(DRAW, L), xy(2000, 4000, L), xy(1800, 3600, L), xy(1400, 3600, L), xy(1400, 3200, L), xy(1700, 3200, L),
    xy(1700, 2800, L), xy(1400, 2800, L), xy(1400, 2000, L), xy(1000, 2000, L), xy(1000, 4000, L),
    z(TRAVEL, L), xy(2000, 4000, L),
    // E, 12 moves
    z(DRAW, L), xy(2800, 4000, L), xy(2800, 3600, L), xy(2400, 3600, L), xy(2400, 3200, L), xy(2700, 3200, L),
    xy(2700, 2800, L), xy(2400, 2800, L), xy(2400, 2400, L), xy(2800, 2400, L), xy(2800, 2000, L),
    xy(2000, 2000, L), xy(2000, 4000, L),
    z(TRAVEL, L), xy(3000, 4000, L),
    // D, 6 moves and a counter of 6
    z(DRAW, L), xy(3500, 4000, L), xy(3800, 3700, L), xy(3800, 2300, L), xy(3500, 2000, L), xy(3000, 2000, L),
    xy(3000, 4000, L),
    z(TRAVEL, L), xy(3300, 3600, L),
    z(DRAW, L), xy(3400, 3600, L), xy(3500, 3500, L), xy(3500, 2500, L), xy(3400, 2400, L), xy(3300, 2400, L),
    xy(3300, 3600, L),
    z(TRAVEL, L), xy(4000, 4000, L),
    // O, 6 moves and a counter of 6
    z(DRAW, L), xy(4800, 4000, L), xy(4800, 2300, L), xy(4500, 2000, L), xy(4300, 2000, L), xy(4000, 2300, L),
    xy(4000, 4000, L),
    z(TRAVEL, L), xy(4300, 3600, L),
    z(DRAW, L), xy(4500, 3600, L), xy(4500, 2500, L), xy(4450, 2400, L), xy(4350, 2400, L), xy(4300, 2500, L),
    xy(4300, 3600, L),
    z(TRAVEL, L), xy(5000, 4000, L),
    // A, 8 moves and a counter of 4
    z(DRAW, L), xy(6000, 4000, L), xy(6000, 2000, L), xy(5600, 2000, L), xy(5600, 2800, L), xy(5400, 2800, L),
    xy(5400, 2000, L), xy(5000, 2000, L), xy(5000, 4000, L),
    z(TRAVEL, L), xy(5400, 3600, L),
    z(DRAW, L), xy(5600, 3600, L), xy(5600, 3200, L), xy(5400, 3200, L), xy(5400, 3600, L),
    z(TRAVEL, L), xy(6000, 4000, L),
    // T, 8 moves, in the wider last cell
    z(DRAW, L), xy(7200, 4000, L), xy(7000, 3600, L), xy(6800, 3600, L), xy(6800, 2000, L), xy(6400, 2000, L),
    xy(6400, 3600, L), xy(6200, 3600, L), xy(6000, 4000, L),
    z(PARK, L), xy(0, 0, L),
};
static_assert(sizeof LETTERING / sizeof LETTERING[0] == 94);

// A point whose coordinate does not fit an int is sent as the farthest int
// on its side, which the absolute plot refuses like any point outside the
// working range; converting it as it stands would be undefined.
int point(double coordinate) {
    if (coordinate >= INT_MAX) return INT_MAX;
    if (coordinate <= INT_MIN) return INT_MIN;
    return static_cast<int>(coordinate);
}

}  // namespace

Figure_Moves Cube_Moves() { return moves_of(CUBE); }

Figure_Moves Lettering_Moves() { return moves_of(LETTERING); }

unsigned char Figure_Make_Move(const Figure_Move& move, int* X, int* Y, int* Z) {
    if (move.z) return CNC_MOVE_Z(CNC_PORT, X, Y, Z, move.speed, move.a);
    return CNC_MOVE_XY(CNC_PORT, X, Y, Z, move.speed, move.a, move.b);
}

void Test_Cube(int* X, int* Y, int* Z) { run(Cube_Moves(), X, Y, Z); }

void Test_Lettering(int* X, int* Y, int* Z) { run(Lettering_Moves(), X, Y, Z); }

void Circle(int PORT, int rayon, int* X, int* Y, int* Z, unsigned char vs, int PosX, int PosY, unsigned char zd,
            int PosZ, int d, int a) {
    const int R = rayon;
    const int centreX = PosX;
    const int centreY = PosY;
    int x = point(static_cast<double>(centreX) + R);
    int y = centreY;
    CNC_MOVE_XY(PORT, X, Y, Z, vs, x, y);
    CNC_CONTOURING_ANGLE(PORT, a);
    CNC_CONTOURING_SEGMENT_LENGTH(PORT, d);
    CNC_VELOCITY_Z(PORT, zd);
    CNC_ZAXIS_ABSOLUTE_MOVE(PORT, PosZ);  // the level alone: no mode change, no query
    // 64 points 0.1 radian apart: 0 to 6.3, a little past one turn.
    for (float i = 0.0f; i <= 63.0f; i += 1.0f) {
        const double angle = i / 10.0f;
        x = point(centreX + R * std::cos(angle));
        y = point(centreY + R * std::sin(angle));
        CNC_MOVE_XY(PORT, X, Y, Z, vs, x, y);
    }
}
