// Which canned figure to engrave, read from a command line: NAME and, for the
// circle, its radius, centre, level, speeds and contouring parameters.
#pragma once
#include <string>

struct FigureRequest {
    enum class Kind { Cube, Lettering, Circle };
    Kind kind = Kind::Cube;
    // The circle's arguments. The default circle sits in the middle of the
    // working range, cut at the figures' drawing level and speeds.
    int radius = 3000;
    int centre_x = 6000, centre_y = 8000;
    int z = 2999;
    int vs = 60, zd = 60;
    int segment = 100;  // contouring segment length, machine units
    int angle = 10;     // contouring angle, degrees

    const char* name() const;
    // One line for progress and pictures, e.g. "circle, radius 3000 around (6000, 8000) at Z 2999, 65 moves".
    std::string describe() const;
};

// The options after NAME; the first line of the program's usage text.
const char* Figure_Usage();

// Reads argv[first] (NAME) and the options after it. Options that `extra`
// names (with one value each) are left to the caller: their values are
// stored, in order, in `extra_values`. On a bad command line returns false
// with `error` saying what is wrong in one line.
struct ExtraOption {
    const char* name;
    std::string* value;
};
bool Parse_Figure_Request(int argc, char** argv, int first, FigureRequest& request, std::string& error,
                          const ExtraOption* extra = nullptr, int extra_count = 0);
