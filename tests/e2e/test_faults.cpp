// The fault table of the README, row by row, on the real jorvane under
// jorvane-emu: the line the operator is left with, the exit status, and that
// nothing that moves the tool reaches the machine once the fault has shown.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "emu_run.h"

namespace {

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// A frame that moves the tool: the plots, the Z moves, homing. The Z speed
// also begins «@ZD», but carries «.0;».
bool is_motion(const std::string& frame) {
    if (starts_with(frame, "«@ZD")) return frame.find(".0;") == std::string::npos;
    return starts_with(frame, "«PR") || starts_with(frame, "«PA") || starts_with(frame, "«@ZA") ||
           starts_with(frame, "«@HM");
}

// Where the program meets the fault in the wire log.
struct Point {
    enum Kind { Start, Frame, Reply, Time } kind = Start;
    int index = 0;       // Frame: the n-th frame out; Reply: the n-th reply in; both from 0
    double seconds = 0;  // Time: virtual seconds
};
Point at_start() { return {}; }
Point at_frame(int n) { return {Point::Frame, n, 0}; }
Point at_reply(int n) { return {Point::Reply, n, 0}; }
Point at_time(double s) { return {Point::Time, 0, s}; }

struct FaultCase {
    std::string name;
    std::string fault;  // its row of the README's table, the first column word for word
    std::string script;
    std::vector<std::string> options;
    std::string line;  // the last line the console shows, exactly
    int status;
    Point point;
    // Frame: the frame at the point; Reply: the query the reply at the point answers.
    std::string point_frame;
    // A removed joystick: the pass that had read the stick before may still send its one plot.
    bool pass_under_way = false;
};
std::ostream& operator<<(std::ostream& os, const FaultCase& c) { return os << c.name; }

std::string stopped(const std::string& what) {
    return "jorvane: stopped, " + what + " (serial port 0x3F8); check that the machine is on and cabled, then restart";
}
std::string layout_fault(const std::string& reply) { return stopped("the machine's " + reply + " reply did not match its layout"); }
const std::string kNoReply = stopped("the machine's reply never arrived in full");

// The status line of a device at rest: every axis and button 0.
std::string rest_line(int axes, int buttons) {
    std::string line = "X:      0  Y:      0  ";
    if (axes > 2) line += "Z:      0  ";
    if (axes > 3) line += "R:      0  ";
    for (int b = 0; b < buttons; ++b) line += "B" + std::to_string(b) + ": 0  ";
    return line + "  ";
}

// The start-up pass alone: the start-up records end in axis records, so the
// first pass plots (zero) and so does every pass after it. Frames 0 «OC», 1
// mode query, 2 line mode, 3 «OC», 4 «PR»; replies 0 to 3 answer frames 0 to 3.
const char* const kStartUpPass = "end at 3\n";

// The replies the jog program reads, as the start-up pass meets them. In a
// layout, # stands for a value byte, the rest is fixed.
struct ReplyShape {
    const char* name;
    int index;
    const char* query;
    const char* layout;
    const char* what;  // how the stop line names it
    const char* next_query;  // the exchange after it, and how the stop line names its reply
    const char* next_what;
};
const ReplyShape kReplies[] = {
    {"ModeQuery", 1, "«{ESC}MD:{CR}{SUB}»", "\x1BMD:#\r\x1A", "mode query", "«{ESC}LM:{CR}{SUB}»", "mode command"},
    {"ModeCommand", 2, "«{ESC}LM:{CR}{SUB}»", "\x1BLM:\r\x1A", "mode command", "«OC;{CR}{SUB}»", "position"},
    // After the position query the plot goes out at once; the mode query after the plot reads the surplus.
    {"Position", 3, "«OC;{CR}{SUB}»", "X: ######;Y: ######;Z: ######;\r\x1A", "position", "«{ESC}MD:{CR}{SUB}»",
     "mode query"},
};
const std::map<std::string, std::string> kFamilies = {
    {"ModeQuery", "a malformed mode query reply: a fixed byte wrong, or a mode that is not a digit"},
    {"ModeCommand", "a malformed mode command reply: a byte wrong"},
    {"Position", "a malformed position reply: a fixed byte wrong, or a value byte (sign position included) that is not a digit"},
};

std::string byte_name(char c) {
    switch (c) {
        case '\x1B': return "Esc";
        case '\r': return "CR";
        case '\x1A': return "Sub";
        case ':': return "Colon";
        case ';': return "Semicolon";
        case ' ': return "Space";
        default: return std::string(1, c);
    }
}

std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

FaultCase corrupt(const ReplyShape& r, int at, int value, const std::string& field) {
    return {std::string(r.name) + "At" + two_digits(at) + field,
            kFamilies.at(r.name),
            kStartUpPass,
            {"--fault", "corrupt@" + std::to_string(r.index) + ":" + std::to_string(at) + ":" + std::to_string(value)},
            layout_fault(r.what),
            2,
            at_reply(r.index),
            r.query};
}

// Every fixed byte with its lowest bit flipped, as noise on the line does it
// («X» becomes «Y», «:» becomes «;»); every value field with a non-digit just
// outside «0»..«9»: «/» in a sign position, «:» in its last digit.
void add_malformed(std::vector<FaultCase>& rows, const ReplyShape& r) {
    const std::string layout = r.layout;
    for (size_t at = 0; at < layout.size();) {
        if (layout[at] != '#') {
            rows.push_back(corrupt(r, static_cast<int>(at), static_cast<unsigned char>(layout[at]) ^ 1, byte_name(layout[at])));
            ++at;
            continue;
        }
        size_t end = at;
        while (end < layout.size() && layout[end] == '#') ++end;
        if (end - at > 1) rows.push_back(corrupt(r, static_cast<int>(at), '/', "Sign"));
        rows.push_back(corrupt(r, static_cast<int>(end - 1), ':', "Digit"));
        at = end;
    }
}

const char* const kShort = "a reply one byte short";
const char* const kLong = "a reply one byte long";

// Short: the reply lacks its last byte and the read waits out its limit.
// Long: the surplus byte begins the next reply, which then fails its layout;
// after the position query, the plot the intact reply allowed is on its way first.
void add_length_faults(std::vector<FaultCase>& rows, const ReplyShape& r) {
    const int last = static_cast<int>(std::string(r.layout).size()) - 1;
    rows.push_back({std::string(r.name) + "ReplyShort", kShort, kStartUpPass,
                    {"--fault", "missing@" + std::to_string(r.index) + ":" + std::to_string(last)}, kNoReply, 2,
                    at_reply(r.index), r.query});
    rows.push_back({std::string(r.name) + "ReplyLong", kLong, kStartUpPass,
                    {"--fault", "extra@" + std::to_string(r.index)}, layout_fault(r.next_what), 2, at_reply(r.index + 1),
                    r.next_query});
}

// The last valid record is a button released; then, at 0.4 s, a record the
// program must drop or ignore. Nothing is due, so nothing may go out.
std::string idle_then(const std::string& record) {
    return "at 0.05 button 0 1\nat 0.1 button 0 0\nat 0.4 record " + record + "\nend at 0.6\n";
}
const char* const kLacking = "a joystick record for an axis or button the device lacks";
const char* const kUnknownType = "a joystick record of a type neither button nor axis";

std::vector<FaultCase> fault_table() {
    std::vector<FaultCase> rows = {
        {"SilentMachine", "a silent machine: it stops taking frames", kStartUpPass, {"--fault", "silent@1"}, kNoReply, 2,
         at_frame(1), "«{ESC}MD:{CR}{SUB}»"},
        // Button 7 held at open: its first exchange is the speed, a command that CTS must acknowledge.
        {"CtsStuckHigh", "CTS stuck high: the machine never drops it after a command", "at 0 button 7 1\nend at 4\n",
         {"--fault", "cts-high@1"}, stopped("the machine never dropped CTS after a command"), 2, at_frame(1), "«VS␠60.0;"},
        {"CtsStuckLow", "CTS stuck low after a frame: the machine never becomes ready again", "end at 32\n",
         {"--fault", "cts-low@1"}, stopped("the machine never raised CTS (ready)"), 2, at_frame(0), "«OC;{CR}{SUB}»"},
        {"CtsLowFromTheStart", "CTS low from the start: the machine is off or not cabled", "end at 32\n",
         {"--fault", "cts-low@0"}, stopped("the machine never raised CTS (ready)"), 2, at_start(), ""},
        // Three bytes arrive unasked after the start-up reply; the mode query's reply is read shifted.
        {"LineNoise", "line noise between frames", kStartUpPass, {"--fault", "noise@0:3"}, layout_fault("mode query"), 2,
         at_reply(1), "«{ESC}MD:{CR}{SUB}»"},
        {"JoystickUnplugged", "the joystick unplugged", "at 0 axis 2 5000\nat 0 axis 0 32767\nend at 2\n",
         {"--unplug-at", "0.3"}, "jorvane: joystick lost (No such device); no further motion sent, reconnect it and restart", 1,
         at_time(0.3), "", true},
        {"AxisTheDeviceLacks", kLacking, idle_then("2 2 32767"), {"--axes", "2"}, rest_line(2, 12), 0, at_time(0.4), ""},
        {"ButtonTheDeviceLacks", kLacking, idle_then("1 5 1"), {"--buttons", "3"}, rest_line(3, 3), 0, at_time(0.4), ""},
        {"StartUpAxis255", kLacking, idle_then("0x82 255 32767"), {}, rest_line(3, 12), 0, at_time(0.4), ""},
        {"StartUpButton255", kLacking, idle_then("0x81 255 1"), {}, rest_line(3, 12), 0, at_time(0.4), ""},
        // 3 and 5 carry the button bit, 3 and 6 the axis bit: a test of a bit instead of the type would act.
        {"Type0", kUnknownType, idle_then("0 5 1"), {}, rest_line(3, 12), 0, at_time(0.4), ""},
        {"Type3", kUnknownType, idle_then("3 5 1"), {}, rest_line(3, 12), 0, at_time(0.4), ""},
        {"Type5", kUnknownType, idle_then("5 5 1"), {}, rest_line(3, 12), 0, at_time(0.4), ""},
        {"Type6", kUnknownType, idle_then("6 0 32767"), {}, rest_line(3, 12), 0, at_time(0.4), ""},
        {"NoPortGrant", "no port grant", "end at 1\n", {"--refuse-ports"},
         "jorvane: no access to the serial port's I/O ports 0x3F8-0x3FF: run as root, or give the binary the raw-I/O "
         "capability (setcap cap_sys_rawio+ep jorvane)",
         3, at_start(), ""},
        {"NoJoystick", "no joystick", "end at 1\n", {"--no-joystick"}, "Couldn't open joystick", 255, at_start(), ""},
    };
    for (const ReplyShape& r : kReplies) add_malformed(rows, r);
    for (const ReplyShape& r : kReplies) add_length_faults(rows, r);
    return rows;
}

// The line the operator is left with: the last console line, or the last
// status line when the program is still rewriting it.
std::string last_line(const std::string& console) {
    std::string text = console;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    text = text.substr(text.find_last_of('\n') == std::string::npos ? 0 : text.find_last_of('\n') + 1);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    const size_t cr = text.find_last_of('\r');
    return cr == std::string::npos ? text : text.substr(cr + 1);
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The wire-log line of the point, or -1 for the start; asserts that the point exists.
long point_line(const e2e::EmuRun& run, const FaultCase& c) {
    const char* mark = c.point.kind == Point::Reply ? "< " : "> ";
    int seen = 0;
    for (size_t k = 0; k < run.wire.size(); ++k) {
        if (c.point.kind == Point::Time) {
            if (run.wire_at_us[k] > c.point.seconds * 1e6) return static_cast<long>(k) - 1;
            continue;
        }
        if (c.point.kind == Point::Start || !starts_with(run.wire[k], mark) || seen++ < c.point.index) continue;
        if (c.point.kind == Point::Frame) {
            EXPECT_TRUE(starts_with(run.wire[k].substr(2), c.point_frame)) << "the fault is at " << run.wire[k];
        } else {
            std::string asked;
            for (size_t q = k; q-- > 0;)
                if (starts_with(run.wire[q], "> ")) {
                    asked = run.wire[q].substr(2);
                    break;
                }
            EXPECT_EQ(asked, c.point_frame) << "the faulted reply " << run.wire[k] << " answers another query";
        }
        return static_cast<long>(k);
    }
    if (c.point.kind == Point::Start) return -1;
    if (c.point.kind == Point::Time) return static_cast<long>(run.wire.size()) - 1;
    ADD_FAILURE() << "the wire log never reaches the fault";
    return static_cast<long>(run.wire.size()) - 1;
}

class FaultTable : public ::testing::TestWithParam<std::tuple<FaultCase, e2e::Binary>> {
protected:
    void SetUp() override {
        if (binary().path.empty())
            GTEST_SKIP() << "no " << binary().name << " jorvane: configure with -DJORVANE_I386_BINARY=PATH to run these rows";
    }
    const FaultCase& row() const { return std::get<0>(GetParam()); }
    const e2e::Binary& binary() const { return std::get<1>(GetParam()); }
};

TEST_P(FaultTable, OneLineItsStatusAndNoMotionAfterTheFault) {
    const FaultCase& c = row();
    const e2e::EmuRun run = e2e::run_emulated(binary().path, c.script, c.options, 30);
    ASSERT_FALSE(run.timed_out) << run.summary;
    EXPECT_EQ(run.status, c.status) << run.summary;
    EXPECT_EQ(last_line(run.console), c.line) << run.console.substr(run.console.size() > 1500 ? run.console.size() - 1500 : 0);
    if (c.status != 0) {
        EXPECT_EQ(count_of(run.console, c.line), 1) << "the stop is one line, said once";
    }

    const long from = point_line(run, c);
    std::vector<std::string> motion, sent;
    for (size_t k = static_cast<size_t>(from + 1); k < run.wire.size(); ++k) {
        if (!starts_with(run.wire[k], "> ")) continue;
        sent.push_back(run.wire[k]);
        if (is_motion(run.wire[k].substr(2))) motion.push_back(run.wire[k]);
    }
    EXPECT_LE(motion.size(), c.pass_under_way ? 1u : 0u) << "motion after the fault, first " << motion[0];
    if (c.status == 2) {
        EXPECT_TRUE(sent.empty()) << "a latched fault sends nothing more, but " << sent[0] << " went out";
    }
    if (c.point.kind == Point::Start) {
        EXPECT_EQ(run.summary_field("frames out"), "0 (0 bytes)");
    }
    if (c.status == 3) {
        EXPECT_EQ(run.summary_field("port accesses"), "0");
    }
    if (c.status == 0) {
        // The record reached the program: the device's start-up records, the button's two, and it.
        int axes = 3, buttons = 12;
        for (size_t k = 0; k + 1 < c.options.size(); ++k) {
            if (c.options[k] == "--axes") axes = std::stoi(c.options[k + 1]);
            if (c.options[k] == "--buttons") buttons = std::stoi(c.options[k + 1]);
        }
        const std::string read = run.summary_field("joystick");
        EXPECT_TRUE(starts_with(read, std::to_string(axes + buttons + 3) + " records read")) << read;
    }
    if (c.pass_under_way) {
        // The jog was under way before the removal, and the program stopped within a pass of it.
        EXPECT_GE(count_of(run.console, "Position envoyée X:1"), 1);
        EXPECT_LT(std::stod(run.summary_field("time")), c.point.seconds + 0.2) << run.summary;
    }
}

std::string row_name(const ::testing::TestParamInfo<FaultTable::ParamType>& info) {
    return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultTable,
                         ::testing::Combine(::testing::ValuesIn(fault_table()), ::testing::ValuesIn(e2e::jorvane_binaries())),
                         row_name);

// The README's section on faults is the table the program promises: its rows
// are the rows above, by their first column, and each says the status its
// rows end with.
TEST(FaultTableDoc, HasExactlyTheRowsOfTheTestTable) {
    std::ifstream file(JORVANE_SOURCE_DIR "/README.md");
    ASSERT_TRUE(file) << "README.md";
    std::map<std::string, std::string> doc;  // fault -> exit status column
    bool in_section = false;
    for (std::string line; std::getline(file, line);) {
        if (starts_with(line, "## ")) in_section = line == "## Faults and bad input";
        if (!in_section || !starts_with(line, "| ") || starts_with(line, "| Fault ")) continue;
        std::vector<std::string> cells;
        std::stringstream row(line.substr(1));
        for (std::string cell; std::getline(row, cell, '|');) {
            const size_t first = cell.find_first_not_of(' '), last = cell.find_last_not_of(' ');
            cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
        }
        ASSERT_EQ(cells.size(), 4u) << line;
        EXPECT_TRUE(doc.emplace(cells[0], cells[2]).second) << "a row twice: " << cells[0];
    }
    std::set<std::string> tested;
    for (const FaultCase& c : fault_table()) {
        tested.insert(c.fault);
        const auto it = doc.find(c.fault);
        if (it == doc.end()) {
            ADD_FAILURE() << "no row of the README's fault table for " << c.name << ": " << c.fault;
            continue;
        }
        EXPECT_EQ(it->second.substr(0, it->second.find(' ')), std::to_string(c.status)) << c.name << ": " << c.fault;
    }
    for (const auto& [fault, status] : doc) EXPECT_TRUE(tested.count(fault)) << "a row without a test: " << fault;
}

}  // namespace
