/*
 * Turns the figure part of a command line into a FigureRequest, and a request back into words for
 * messages. The argument at first picks the figure; the parser then walks the rest, offering an
 * option to the caller's extras, then to the circle's --centre with its two numbers, then to a
 * table of one-number options whose rows point into the request. read_int checks form and range
 * together, and range_error words the refusal. Parsing stops at the first fault with error filled
 * in, and values accepted before it stay in the request, so use the request only after a true
 * result.
 */
#include "FigureRequest.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "CNC_MOVE.h"

namespace {

// Bounds that keep every computed point inside int and every field inside
// what its frame can carry: the operations would otherwise drop digits.
struct IntOption {
    const char* name;
    // Points into the request being filled, so an accepted value is stored there directly.
    int* value;
    int min, max;
};

// Takes a decimal number that fills the whole text and lies from min to max, both included. On
// failure value keeps what it had.
bool read_int(const char* text, int min, int max, int& value) {
    if (text == nullptr || *text == '\0') return false;
    // strtol sets errno on overflow but does not clear it on success, so an old error would make a
    // good number fail.
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    // Text such as 12x or abc leaves end before the terminator. The range is tested on the long,
    // before the cast to int could change the number.
    if (errno != 0 || *end != '\0' || parsed < min || parsed > max) return false;
    value = static_cast<int>(parsed);
    return true;
}

std::string range_error(const char* option, const char* given, int min, int max) {
    return std::string("option ") + option + " wants a whole number from " + std::to_string(min) + " to " +
           std::to_string(max) + (given ? std::string(", not \"") + given + "\"" : std::string(", and none was given"));
}

}  // namespace

const char* FigureRequest::name() const {
    switch (kind) {
        case Kind::Cube: return "cube";
        case Kind::Lettering: return "lettering";
        case Kind::Circle: return "circle";
    }
    return "?";
}

std::string FigureRequest::describe() const {
    // The move counts here are fixed text, not taken from the figures, so they have to be changed
    // along with them.
    if (kind == Kind::Cube) return "cube in oblique view with a two-letter label, 44 moves";
    if (kind == Kind::Lettering) return "six block letters, F E D O A T, 94 moves";
    return "circle, radius " + std::to_string(radius) + " around (" + std::to_string(centre_x) + ", " +
           std::to_string(centre_y) + ") at Z " + std::to_string(z) + ", 65 moves";
}

const char* Figure_Usage() {
    return "cube | lettering | circle [--radius R] [--centre X Y] [--z LEVEL] [--vs SPEED] [--zd SPEED] "
           "[--segment LENGTH] [--angle DEGREES]";
}

bool Parse_Figure_Request(int argc, char** argv, int first, FigureRequest& request, std::string& error,
                          const ExtraOption* extra, int extra_count) {
    if (first >= argc) {
        error = "no figure named";
        return false;
    }
    const std::string name = argv[first];
    if (name == "cube") request.kind = FigureRequest::Kind::Cube;
    else if (name == "lettering") request.kind = FigureRequest::Kind::Lettering;
    else if (name == "circle") request.kind = FigureRequest::Kind::Circle;
    else {
        error = "unknown figure \"" + name + "\"";
        return false;
    }
    const IntOption circle_options[] = {
        {"--radius", &request.radius, 0, 100000},
        {"--z", &request.z, 0, CNC_Z_MAX},
        {"--vs", &request.vs, 1, 99},
        {"--zd", &request.zd, 1, 99},
        {"--segment", &request.segment, 0, 32767},
        {"--angle", &request.angle, 0, 90},
    };
    for (int k = first + 1; k < argc; ++k) {
        const char* option = argv[k];
        const char* value = k + 1 < argc ? argv[k + 1] : nullptr;
        bool known = false;
        // The caller's options are tried before the figure's own and without regard to its kind,
        // so they work with the cube and the lettering too.
        for (int e = 0; e < extra_count; ++e) {
            if (std::strcmp(option, extra[e].name) != 0) continue;
            if (value == nullptr) {
                error = std::string("option ") + option + " wants a value";
                return false;
            }
            *extra[e].value = value;
            // Steps over the value; the loop header then moves to the next option. With the option
            // at 2 and its value at 3, the loop goes on at 4.
            ++k;
            known = true;
        }
        if (known) continue;
        const bool circle = request.kind == FigureRequest::Kind::Circle;
        if (circle && std::strcmp(option, "--centre") == 0) {
            const char* y = k + 2 < argc ? argv[k + 2] : nullptr;
            if (!read_int(value, -100000, 100000, request.centre_x)) {
                error = range_error("--centre (X)", value, -100000, 100000);
                return false;
            }
            if (!read_int(y, -100000, 100000, request.centre_y)) {
                error = range_error("--centre (Y)", y, -100000, 100000);
                return false;
            }
            k += 2;
            continue;
        }
        for (const IntOption& known_option : circle_options) {
            // For the cube and the lettering no row can match, so their options fall through to
            // the refusal below.
            if (!circle || std::strcmp(option, known_option.name) != 0) continue;
            if (!read_int(value, known_option.min, known_option.max, *known_option.value)) {
                error = range_error(option, value, known_option.min, known_option.max);
                return false;
            }
            ++k;
            known = true;
        }
        if (!known) {
            error = circle ? std::string("unknown option \"") + option + "\""
                           : std::string("the ") + name + " takes no options, not \"" + option + "\"";
            return false;
        }
    }
    return true;
}
