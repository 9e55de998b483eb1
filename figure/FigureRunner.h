// Engraves one canned figure from start to end: takes the serial port, reads
// the machine's position once, makes the figure's moves with a line of
// progress per stroke, and stops at the first link fault.
#pragma once
#include <cstdio>

#include "FigureRequest.h"

#define FIGURE_EXIT_USAGE 1
#define FIGURE_EXIT_MACHINE_FAULT 2
#define FIGURE_EXIT_NO_PORT 3

// Returns the exit status; every message names `program` and goes to `messages`.
int Run_Figure(const FigureRequest& request, const char* program, FILE* messages);
