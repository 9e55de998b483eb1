// Canned engraving figures made of whole XY and Z moves: a cube with a
// two-letter label, a line of six block letters, and a circle of 64 points.
#pragma once

void Test_Cube(int* X, int* Y, int* Z);
void Test_Lettering(int* X, int* Y, int* Z);
void Circle(int PORT, int rayon, int* X, int* Y, int* Z, unsigned char vs, int PosX, int PosY, unsigned char zd,
            int PosZ, int d, int a);
