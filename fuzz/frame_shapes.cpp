/*
 * Splits a byte stream into frames by table lookup. At each offset every shape in the table is
 * tried; a shape that fits in full moves the offset past its bytes, and the first offset where
 * none fits ends the check with a message built from the nearest shape.
 */
#include "frame_shapes.h"

#include <string_view>

#include "WireLog.h"

namespace fuzz {

namespace {

// In a shape, 'd' stands for a digit position and 's' for a sign position;
// no frame has those lower-case letters as fixed bytes.
struct Shape {
    const char* name;
    std::string_view bytes;
};

using namespace std::string_view_literals;

// The sv suffix keeps the NUL that ends some shapes, which a plain C string would lose. "\x1B"
// stands apart before F and B because a hex escape would swallow those letters as digits.
const Shape kShapes[] = {
    {"commanded position query", "OC;\r\x1A"sv},
    {"absolute position query", "@OC;\r\x1A"sv},
    {"local mode", "\x1BLO:\r\x1A"sv},
    {"DCC mode", "\x1BLI:\r\x1A"sv},
    {"HPGL line mode", "\x1BLM:\r\x1A"sv},
    {"HPGL file mode", "\x1B" "FM:\r\x1A"sv},
    {"mode query", "\x1BMD:\r\x1A"sv},
    {"plotter off", "\x1B.)\r\x1A"sv},
    {"plot speed", "VS dd.0;\r\x1A"sv},
    {"absolute plot", "PA 0ddddd, 0ddddd;\r\x1A"sv},
    {"relative plot", "PR sddddd, sddddd;\r\x1A"sv},
    {"axis initialisation", "@HM;\r\x1A"sv},
    {"Z speed", "@ZD dd.0;\r\x1A\0"sv},
    {"Z relative move", "@ZD sdddd;\r"sv},
    {"Z absolute move", "@ZA dddd;\r\x1A"sv},
    {"segment length", "@CL ddddd;\r\x1A\0"sv},
    {"contouring angle", "@CA dd;\r\x1A"sv},
    {"scale factor query", "OF;\r\x1A"sv},
    {"buffer byte count query", "\x1B" "BT:\r\x1A"sv},
};

bool position_matches(char want, char got) {
    if (want == 'd') return got >= '0' && got <= '9';
    if (want == 's') return got == '0' || got == '-';
    return want == got;
}

// How many leading bytes of `shape` the stream matches from `at`.
size_t matched(const std::string& stream, size_t at, std::string_view shape) {
    size_t k = 0;
    while (k < shape.size() && at + k < stream.size() && position_matches(shape[k], stream[at + k])) ++k;
    return k;
}

}  // namespace

std::string check_frame_stream(const std::string& stream) {
    for (size_t at = 0; at < stream.size();) {
        const Shape* whole = nullptr;
        const Shape* best = nullptr;
        size_t best_length = 0;
        for (const Shape& shape : kShapes) {
            const size_t length = matched(stream, at, shape.bytes);
            if (length == shape.bytes.size()) {
                // Also keeps the table unambiguous: a shape that is a prefix of another would be
                // caught here.
                if (whole) return "bytes at offset " + std::to_string(at) + " fit two frame shapes";
                whole = &shape;
            } else if (length > best_length) {
                // Strictly greater, so the earliest shape wins a tie: ESC L fits three shapes for
                // 2 bytes and is reported as local mode.
                best = &shape;
                best_length = length;
            }
        }
        if (whole) {
            at += whole->bytes.size();
            continue;
        }
        const std::string rest = stream.substr(at, 24);
        std::string what = "bytes at offset " + std::to_string(at) + ", " + sim::WireLog::notation(rest) +
                           ", are not a frame the command set sends";
        // The stream ran out while still matching: "PA 0" alone gives 4 == 4, cut short. "VS 1x"
        // stops at 4 of 5, wrong at byte 4, counted from 0.
        if (best && at + best_length == stream.size())
            what += " (a " + std::string(best->name) + " cut short)";
        else if (best)
            what += " (nearest: " + std::string(best->name) + ", wrong at its byte " + std::to_string(best_length) + ")";
        return what;
    }
    return "";
}

}  // namespace fuzz
