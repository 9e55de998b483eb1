/*
 * Turns the command line into an Options value, or throws UsageError at the first thing it cannot
 * accept. parse_options walks argv once from left to right and stores each setting as it meets it,
 * passing whole numbers through parse_long, times through parse_seconds and fault texts through
 * parse_fault. Each caller gives its own limits, so the range of an option stands beside its name.
 * Checks that involve two options wait until the walk is over, which lets the options come in
 * either order. Nothing is opened or started here, and a file name is only copied.
 */
#include "Options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "JoystickScript.h"

namespace emu {

namespace {

// Both limits are inclusive. Base 0 lets strtol choose the notation from the prefix: 53 and 0x35
// are the same number, while 010 is octal and gives 8.
long parse_long(const std::string& text, const std::string& what, long low, long high) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good number fail.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 0);
    // An empty text needs its own test: strtol stops at the terminator at once and returns 0,
    // which would otherwise pass for a number. With 12x, end points at the x and the text is
    // refused.
    if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high)
        throw UsageError(what + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                         ", not \"" + text + "\"");
    return value;
}

// Empty pieces are kept, so callers can count on positions: 1,,3 gives three parts with an empty
// one in the middle, and an empty text gives one empty part. The result therefore holds at least
// one element.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(separator, from);
        // For the last piece at is npos, and at - from is then a huge count, which substr cuts
        // down to the end of the text.
        parts.push_back(text.substr(from, at - from));
        if (at == std::string::npos) return parts;
        from = at + 1;
    }
}

// A byte: 53, 0x35, or a character in single quotes, '5'.
unsigned char parse_byte(const std::string& text) {
    // The quotes decide between character and number: '5' gives 53, the character's code, while a
    // bare 5 gives the byte 5.
    if (text.size() == 3 && text.front() == '\'' && text.back() == '\'') return static_cast<unsigned char>(text[1]);
    return static_cast<unsigned char>(parse_long(text, "a fault's byte value", 0, 255));
}

// Reports a bad time under the option's own name, which parse_time is not given. Only
// std::invalid_argument is translated; another exception type would pass through unchanged.
sim::Nanos parse_seconds(const std::string& text, const std::string& option) {
    try {
        return parse_time(text);
    } catch (const std::invalid_argument&) {
        throw UsageError(option + " takes a time in seconds (like 2.5 or 250ms), not \"" + text + "\"");
    }
}

}  // namespace

// The text is cut at the first @ and the rest at each colon. For corrupt@0:5:'7' the kind is
// corrupt, the arguments are 0, 5 and '7', and the result has index 0, byte 5 and value 55.
sim::Fault parse_fault(const std::string& text) {
    const size_t at = text.find('@');
    if (at == std::string::npos) throw UsageError("--fault takes KIND@WHERE, like silent@3 or corrupt@0:5:'7', not \"" + text + "\"");
    const std::string kind = text.substr(0, at);
    const std::vector<std::string> args = split(text.substr(at + 1), ':');
    // Each branch must call this before it reads its arguments, because args[1] and args[2] are
    // indexed without a check. It counts pieces only: silent@ has one empty piece, passes here and
    // is refused by number().
    auto want = [&](size_t low, size_t high, const char* form) {
        if (args.size() < low || args.size() > high) throw UsageError(std::string("--fault ") + form + ", not \"" + text + "\"");
    };
    // The upper limit of 1000000 keeps the narrowing from long to int lossless.
    auto number = [&](size_t index, const char* what) {
        return static_cast<int>(parse_long(args.at(index), std::string("--fault ") + kind + ": " + what, 0, 1000000));
    };
    // The kind here is only a starting value: each branch below either sets its own or throws.
    sim::Fault fault{sim::Fault::Kind::Silent};
    if (kind == "silent" || kind == "cts-low" || kind == "cts-high") {
        want(1, 1, "silent@FRAME, cts-low@FRAME or cts-high@FRAME");
        fault.kind = kind == "silent" ? sim::Fault::Kind::Silent
                     : kind == "cts-low" ? sim::Fault::Kind::CtsStuckLow : sim::Fault::Kind::CtsStuckHigh;
        fault.index = number(0, "the frame number");
    } else if (kind == "corrupt") {
        want(3, 3, "corrupt@REPLY:BYTE:VALUE");
        fault.kind = sim::Fault::Kind::CorruptReply;
        fault.index = number(0, "the reply number");
        fault.byte = number(1, "the byte's place");
        fault.value = parse_byte(args[2]);
    } else if (kind == "extra") {
        want(1, 2, "extra@REPLY or extra@REPLY:VALUE");
        fault.kind = sim::Fault::Kind::ExtraReplyByte;
        fault.index = number(0, "the reply number");
        // Without a VALUE the field keeps the default that sim::Fault gives it.
        if (args.size() == 2) fault.value = parse_byte(args[1]);
    } else if (kind == "missing") {
        want(2, 2, "missing@REPLY:BYTE");
        fault.kind = sim::Fault::Kind::MissingReplyByte;
        fault.index = number(0, "the reply number");
        fault.byte = number(1, "the byte's place");
    } else if (kind == "noise") {
        want(2, 3, "noise@REPLY:COUNT or noise@REPLY:COUNT:VALUE");
        fault.kind = sim::Fault::Kind::Noise;
        fault.index = number(0, "the reply number");
        // For noise the byte field carries a count, not a place: noise@2:10 is stored as index 2,
        // byte 10.
        fault.byte = number(1, "the byte count");
        if (args.size() == 3) fault.value = parse_byte(args[2]);
    } else {
        throw UsageError("unknown fault \"" + kind + "\" (silent, cts-low, cts-high, corrupt, extra, missing, noise)");
    }
    return fault;
}

Options parse_options(int argc, char** argv) {
    Options o;
    int k = 1;
    // Moves the shared k onto the value, so the loop's own ++k then steps past it. The next word
    // is taken whatever it looks like, which is what allows a leading minus, as in --position
    // -500,0,0.
    auto value = [&](const std::string& option) -> std::string {
        if (k + 1 >= argc) throw UsageError(option + " needs a value");
        return argv[++k];
    };
    for (; k < argc; ++k) {
        const std::string arg = argv[k];
        // Words after this belong to the program and are not examined, so it can have options with
        // the same names as the emulator's. Before it, a bare path is refused as an unknown
        // option.
        if (arg == "--") {
            ++k;
            break;
        }
        // Help is only noted and the walk goes on, so a bad option later in the line still throws.
        if (arg == "-h" || arg == "--help") o.help = true;
        else if (arg == "--script") o.script = value(arg);
        else if (arg == "--keyboard") o.keyboard = true;
        else if (arg == "--wire-log") o.wire_log = value(arg);
        else if (arg == "--wire-times") o.wire_times = true;
        else if (arg == "--svg") o.svg = value(arg);
        else if (arg == "--hpgl") o.hpgl = value(arg);
        else if (arg == "--console") o.console = value(arg);
        else if (arg == "--refuse-ports") o.refuse_ports = true;
        else if (arg == "--no-joystick") o.joystick = false;
        else if (arg == "--unplug-at") o.unplug_at = parse_seconds(value(arg), arg);
        else if (arg == "--axes") o.device.axes = static_cast<int>(parse_long(value(arg), arg, 0, 255));
        else if (arg == "--buttons") o.device.buttons = static_cast<int>(parse_long(value(arg), arg, 0, 255));
        else if (arg == "--name") o.device.name = value(arg);
        else if (arg == "--rate") o.rate_hz = static_cast<double>(parse_long(value(arg), arg, 1, 10000));
        else if (arg == "--jitter") o.jitter = static_cast<int>(parse_long(value(arg), arg, 0, 32767));
        else if (arg == "--seed") o.seed = static_cast<unsigned>(parse_long(value(arg), arg, 0, 0x7FFFFFFF));
        else if (arg == "--mode") o.machine.mode = static_cast<int>(parse_long(value(arg), arg, 0, 3));
        else if (arg == "--position") {
            const std::vector<std::string> xyz = split(value(arg), ',');
            // Counting catches missing or surplus coordinates; an empty one, as in 1,,3, passes
            // the count and is refused by parse_long.
            if (xyz.size() != 3) throw UsageError("--position takes X,Y,Z, like 6000,8000,1500");
            o.machine.x = static_cast<int>(parse_long(xyz[0], "--position X", -99999, 999999));
            o.machine.y = static_cast<int>(parse_long(xyz[1], "--position Y", -99999, 999999));
            o.machine.z = static_cast<int>(parse_long(xyz[2], "--position Z", -99999, 999999));
        } else if (arg == "--cts-low") o.machine.cts_at_start = false;
        else if (arg == "--fault") o.faults.push_back(parse_fault(value(arg)));
        else if (arg == "--time-limit") o.time_limit = parse_seconds(value(arg), arg);
        else if (arg == "--settle") o.settle = parse_seconds(value(arg), arg);
        else if (arg == "--quiet") o.quiet = true;
        else if (arg == "--no-pin") o.pin = false;
        else throw UsageError("unknown option \"" + arg + "\"");
    }
    // Here k is either just past the -- or equal to argc. With nothing after the --, program stays
    // empty, which stands for the default binary.
    if (k < argc) o.program = argv[k++];
    for (; k < argc; ++k) o.program_args.push_back(argv[k]);
    if (!o.script.empty() && o.keyboard) throw UsageError("--script and --keyboard exclude each other");
    // Zero can only mean that --rate was not given, since the option accepts nothing below 1; that
    // also makes the exact comparison of a double sound.
    if (o.jitter > 0 && o.rate_hz == 0) throw UsageError("--jitter needs --rate: the noise rides on a stick's continuous reports");
    return o;
}

// The option names, limits and defaults in this text are written by hand. A change to the chain in
// parse_options or to the initial values in Options, such as seed 1 or the settle time of 1
// second, has to be repeated here.
const char* usage_text() {
    return R"(usage: jorvane-emu [options] [-- PATH_TO_JORVANE [ARGS...]]

Runs the unmodified jorvane binary (x86-64 or i386) against the simulated
machine: its serial-port I/O is carried out on a simulated 16550 and engraver,
/dev/input/js0 is a simulated joystick, and time is the machine's virtual time.
Without a path it runs the jorvane built beside it.

Joystick input (one of):
  --script FILE        timed records from a script (see emu/README.md)
  --keyboard           the keyboard plays the joystick (the default on a terminal)
Output:
  --console FILE       the program's console output goes to FILE (default: stdout)
  --wire-log FILE      write what crossed the serial line, in frame notation
  --wire-times         stamp each wire-log line with its virtual time
  --svg FILE           draw what the machine engraved (the tool deeper than Z 2900)
  --hpgl FILE          the same cut strokes as an HP-GL plot
  --quiet              no summary at the end
  --no-pin             do not keep the emulator and the program on one CPU
                       (they run about twice as fast when they share one)
Joystick device:
  --no-joystick        nothing at /dev/input/js0
  --axes N             axis count (default 3)
  --buttons N          button count (default 12)
  --name TEXT          device name (default "Jorvane bench joystick")
  --rate HZ            report the axes continuously at HZ, like a real stick
  --jitter N           with --rate: each report off by up to N
  --seed N             the jitter's random seed (default 1)
  --unplug-at T        the device is removed at T seconds
Machine and PC:
  --refuse-ports       the kernel refuses the port grant (EPERM)
  --mode N             machine's starting mode: 0 local, 1 DCC, 2 HPGL line, 3 HPGL file
  --position X,Y,Z     machine's starting position
  --cts-low            the machine does not raise CTS at start
  --fault KIND@WHERE   inject a fault (repeatable); frame and reply numbers from 0:
                         silent@FRAME  cts-low@FRAME  cts-high@FRAME
                         corrupt@REPLY:BYTE:VALUE  extra@REPLY[:VALUE]
                         missing@REPLY:BYTE  noise@REPLY:COUNT[:VALUE]
                       VALUE is a byte: 53, 0x35 or '5'
Ending:
  --time-limit T       end the run after T virtual seconds
  --settle T           after a script's last line, run T more seconds (default 1)
                       unless the script says "end"

Exit status: the program's own when it exits by itself, 128+N when a signal
ends it, 0 when the emulator ends it as planned, 130 when interrupted, and
125 when the emulator itself fails (one line on stderr says why).
)";
}

}  // namespace emu
