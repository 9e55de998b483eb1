// Canned engraving figures made of whole XY and Z moves: a cube with a
// two-letter label, a line of six block letters, and a circle of 64 points.
#pragma once

// One move of a fixed figure: a Z move to `a`, or an XY move to (`a`, `b`);
// `speed` is the move's `zd` or `vs`.
struct Figure_Move {
    bool z;
    int a, b;
    unsigned char speed;
};
// A fixed figure's moves, for a caller that makes them one at a time to show
// its progress: Test_Cube and Test_Lettering make every one of them in order.
struct Figure_Moves {
    const Figure_Move* move;
    int count;
};
Figure_Moves Cube_Moves();
Figure_Moves Lettering_Moves();
// A whole CNC_MOVE_Z or CNC_MOVE_XY on port 1016; returns its Status code.
unsigned char Figure_Make_Move(const Figure_Move& move, int* X, int* Y, int* Z);

void Test_Cube(int* X, int* Y, int* Z);
void Test_Lettering(int* X, int* Y, int* Z);
void Circle(int PORT, int rayon, int* X, int* Y, int* Z, unsigned char vs, int PosX, int PosY, unsigned char zd,
            int PosZ, int d, int a);
