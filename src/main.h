// The joystick console: start-up, the jog loop and its status line, and the
// jog actions that turn stick and button records into motion commands.
#pragma once
#include <linux/joystick.h>

#define JOYSTICK_DEVICE "/dev/input/js0"
#define JOYSTICK_NAME_SIZE 80

// Exit statuses besides the -1 (255) of a joystick that can't be opened.
#define EXIT_JOYSTICK_LOST 1
#define EXIT_MACHINE_FAULT 2
#define EXIT_NO_PORT 3

// Everything the entry procedure owns for the run.
struct Console {
    int X = 0, Y = 0, Z = 0;  // the Position triple
    int joy_fd = -1;
    int num_of_axis = 0;
    int num_of_buttons = 0;
    char name_of_joystick[JOYSTICK_NAME_SIZE] = {};
    int* axis = nullptr;            // num_of_axis entries
    signed char* button = nullptr;  // num_of_buttons entries
    js_event js = {};               // the record read last
    js_event held = {};             // a button record met while catching up on axis records
    bool holding = false;
    int PosX = 0, PosY = 0, PosZ = 0, PX = 0, PY = 0, Pas = 0;
};

// The stored value of an axis or button, 0 (at rest) for one the device lacks.
int Axis_Value(const Console& c, int number);
int Button_Value(const Console& c, int number);
// Whether a record names an axis or button the device reported; one that
// does not is dropped as if it had never arrived.
bool Record_Valid(const Console& c, const js_event& record);
// Stores a record's value; returns its type with the start-up flag cleared.
int Store_Record(Console& c, const js_event& record);

void Direction(int* DepX, int* DepY);
void Button_Branch(Console& c);
void Axis_Branch(Console& c);
void Write_Status_Line(const Console& c);

// One pass of the jog loop: read, store, act, status line. Returns -1 to go
// on, or the exit status when the joystick or the machine has failed.
int Jog_Pass(Console& c);

// Reads one record without blocking: 1 when one arrived, 0 when none was
// pending, -1 when the device failed (errno says why).
int Read_Record(int fd, js_event* record);
