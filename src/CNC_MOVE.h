// XY and Z motion of the machine: speeds, absolute and relative moves with
// their soft limits, and the axis initialisation.
#pragma once

// Working range in machine units. The relative moves keep one unit inside it.
#define CNC_X_MAX 11999
#define CNC_Y_MAX 15999
#define CNC_Z_MAX 2999

unsigned char CNC_VELOCITY_SELECT(int PORT, unsigned char vs);
unsigned char CNC_PLOT_ABSOLUTE(int PORT, int PosX, int PosY);
unsigned char CNC_PLOT_RELATIVE(int PORT, int* X, int* Y, int* Z, int PosX, int PosY);
void CNC_Init_XYZ(int PORT);
unsigned char CNC_MOVE_XY(int PORT, int* X, int* Y, int* Z, unsigned char vs, int PosX, int PosY);

unsigned char CNC_VELOCITY_Z(int PORT, unsigned char zd);
unsigned char CNC_ZAXIS_RELATIVE_MOVE(int PORT, int* X, int* Y, int* Z, int PosZ);
unsigned char CNC_ZAXIS_ABSOLUTE_MOVE(int PORT, int PosZ);
unsigned char CNC_MOVE_Z(int PORT, int* X, int* Y, int* Z, unsigned char zd, int PosZ);
