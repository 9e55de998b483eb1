// Link set-up, position queries, auxiliary queries and contouring parameters
// of the machine command set.
#pragma once

// Status codes of the command set.
#define CNC_OK 0
#define CNC_BAD_REPLY 255
#define CNC_X_OUT_OF_RANGE 255
#define CNC_Y_OUT_OF_RANGE 254
#define CNC_PARAMETER_OUT_OF_RANGE 1

#define CNC_PORT 1016  // 0x3F8, the PC's first serial port

unsigned char Initialisation(int PORT);
unsigned char CNC_OUTPUT_COMMANDED_POSITION(int PORT, int* X, int* Y, int* Z);
unsigned char CNC_OUTPUT_ABSOLUTE_COMMANDED_POSITION(int PORT, int* X, int* Y, int* Z);
unsigned char CNC_CONTOURING_SEGMENT_LENGTH(int PORT, int d);
unsigned char CNC_CONTOURING_ANGLE(int PORT, int a);
unsigned char CNC_OUTPUT_SCALE_FACTORS(int PORT, int* X, int* Y, int* Z);
unsigned char CNC_OUTPUT_BUFFER_TOTAL_BYTE_COUNT(int PORT);
