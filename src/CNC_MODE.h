// The machine's operating modes: the four mode commands, the mode query,
// plotter off, and the change from whatever mode the machine reports to the
// one requested.
#pragma once

#define CNC_MODE_LOCAL 0
#define CNC_MODE_DCC 1
#define CNC_MODE_HPGL_LINE 2
#define CNC_MODE_HPGL_FILE 3

unsigned char CNC_RETURN_LOCAL_MODE(int PORT);
unsigned char CNC_START_DCC_MODE(int PORT);
unsigned char CNC_START_HPGL_LINE_MODE(int PORT);
unsigned char CNC_START_HPGL_FILE_MODE(int PORT);
unsigned char CNC_OUTPUT_CURRENT_MODE(int PORT);
unsigned char CNC_HPGL_PLOTTER_OFF(int PORT);
unsigned char CNC_CHANGE_MODE(int PORT, int MODE);
