/*
 * Turns the bytes the UART sends into frames and plays out what each one causes. Bytes sent at the
 * wrong line setting are dropped; a complete frame goes to take(), which lowers CTS, has execute()
 * parse it and update the state at once, and schedules the reply bytes and the CTS rise as later
 * events. busy_until_ links the frames: the work of a new one starts when the earlier work ends.
 * Faults are looked up by the running counts of frames and replies.
 */
#include "Machine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "../src/uart_regs.h"

namespace sim {

namespace {

constexpr char ESC = 0x1B;
constexpr char SUB = 0x1A;
constexpr size_t kLongestFrame = 40;  // past this, bytes without an end are line noise

bool starts_frame(unsigned char byte) { return byte == ESC || byte == '@' || (byte >= 'A' && byte <= 'Z'); }

bool is_prefix(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Reads `count` digits at `at`; false if any is not a digit.
bool digits(const std::string& frame, size_t at, int count, int& value) {
    if (frame.size() < at + count) return false;
    value = 0;
    for (int k = 0; k < count; ++k) {
        const char c = frame[at + k];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// A sign position («0» or «-») and `count` digits.
bool signed_digits(const std::string& frame, size_t at, int count, int& value) {
    // With four digits «-0012» gives -12 and «00012» gives 12; a plus sign or a space is refused.
    if (frame.size() <= at || (frame[at] != '0' && frame[at] != '-')) return false;
    if (!digits(frame, at + 1, count, value)) return false;
    if (frame[at] == '-') value = -value;
    return true;
}

// Six characters: the value zero-filled, or «-» and five digits.
std::string position_field(int value) {
    char field[16];
    // Both branches must yield six characters, as the reply's length is fixed: -42 gives «-00042»,
    // 1234 gives «001234», and larger values are capped or wrap instead of widening the field.
    if (value < 0)
        std::snprintf(field, sizeof field, "-%05d", std::min(-value, 99999));
    else
        std::snprintf(field, sizeof field, "%06d", value % 1000000);
    return field;
}

}  // namespace

FrameReader::Result FrameReader::feed(unsigned char byte) {
    if (buffer_.empty()) {
        // The NUL is accepted only as the very next byte after a frame that calls for one; any
        // other byte clears the flag, so a NUL later on is stray.
        if (byte == 0 && nul_expected_) {
            nul_expected_ = false;
            return Result::TrailingNul;
        }
        nul_expected_ = false;
        if (!starts_frame(byte)) {
            stray_.assign(1, static_cast<char>(byte));
            return Result::Stray;
        }
    }
    buffer_ += static_cast<char>(byte);
    // «@ZD -0050;» and CR make 11 bytes and end here without a SUB. The speed form «@ZD 10.0;» has
    // its CR as the tenth byte and runs on to its SUB.
    const bool relative_z_end = byte == '\r' && buffer_.size() == 11 && is_prefix(buffer_, "@ZD ") && buffer_[6] != '.';
    if (byte == SUB || relative_z_end) {
        frame_ = buffer_;
        buffer_.clear();
        nul_expected_ = byte == SUB && (is_prefix(frame_, "@CL ") || (is_prefix(frame_, "@ZD ") && frame_[6] == '.'));
        return Result::Frame;
    }
    if (buffer_.size() > kLongestFrame) {
        stray_ = buffer_;
        buffer_.clear();
        return Result::Stray;
    }
    return Result::Partial;
}

Machine::Machine(Scheduler& clock, WireLog& log, Uart16550& uart, MachineConfig config)
    : clock_(clock), log_(log), uart_(uart), config_(config), mode_(config.mode), x_(config.x), y_(config.y),
      z_(config.z), vs_(config.vs), zd_(config.zd) {
    uart_.attach(this);
    // path_ must hold a point from the start, since forget_tool_path() erases everything before
    // the last element.
    path_.push_back({clock_.now(), x_, y_, z_});
    drive_cts(config_.cts_at_start);
}

void Machine::inject(const Fault& fault) {
    faults_.push_back(fault);
    drive_cts(cts_);  // a CTS fault from frame 0 holds from now
}

// An empty result leaves the level to the caller; with two CTS faults in force, the one injected
// later wins.
std::optional<bool> Machine::cts_forced() const {
    std::optional<bool> forced;
    for (const Fault& fault : faults_) {
        if (frames_ < fault.index) continue;
        if (fault.kind == Fault::Kind::CtsStuckHigh) forced = true;
        if (fault.kind == Fault::Kind::CtsStuckLow) forced = false;
    }
    return forced;
}

bool Machine::silent() const {
    for (const Fault& fault : faults_)
        if (fault.kind == Fault::Kind::Silent && frames_ >= fault.index) return true;
    return false;
}

void Machine::drive_cts(bool up) {
    const bool level = cts_forced().value_or(up);
    uart_.set_cts(level);
    if (level == cts_) return;
    cts_ = level;
    log_.cts(clock_.now(), level);
}

bool Machine::line_matches() const {
    // The machine listens at 38400 baud, 8N1: divisor 3, and word length,
    // stop bits and parity (LCR bits 0-5) at 8, 1 and none.
    return uart_.divisor() == 3 && (uart_.line_control() & 0x3F) == UART_LCR_WLEN8;
}

void Machine::on_character(unsigned char byte) {
    if (!line_matches()) {
        log_.stray(clock_.now(), std::string(1, static_cast<char>(byte)), "(garbled: the line is not at 38400 8N1)");
        return;
    }
    switch (reader_.feed(byte)) {
        case FrameReader::Result::Partial: return;
        case FrameReader::Result::TrailingNul: log_.extend_last_out(0); return;
        case FrameReader::Result::Stray: log_.stray(clock_.now(), reader_.stray(), "(not a frame)"); return;
        case FrameReader::Result::Frame: take(reader_.frame()); return;
    }
}

void Machine::take(const std::string& frame) {
    log_.out(clock_.now(), frame);
    // A silent machine still has the frame logged, but its counters, CTS and schedule stay
    // untouched.
    if (silent()) return;
    ++frames_;
    drive_cts(false);
    // A frame that arrives during earlier work waits behind it: with 5 ms left, its own work
    // begins 5 ms from now. execute() works out the same start, so busy_until_ must not change
    // before it returns.
    const Nanos start = std::max(clock_.now(), busy_until_);
    Nanos work = 0;
    std::string reply = execute(frame, work);
    Nanos done = start + work;
    if (!reply.empty()) {
        const Nanos first = start + config_.turnaround;
        send_reply(reply, first);
        // CTS stays low until one character after the reply's last byte, so a
        // wait for release that follows a query still finds it low.
        done = std::max(done, first + (reply.size() + 2) * config_.character_time);
    }
    busy_until_ = done;
    // The scheduler cannot withdraw an event, so each frame takes a new number: a rise scheduled
    // for an earlier frame finds its number outdated and does nothing while the newer work runs.
    const uint64_t generation = ++cts_generation_;
    clock_.at(done + config_.ready_delay, [this, generation] {
        if (generation == cts_generation_) drive_cts(true);
    });
}

// Replies are numbered from 0, and the faults for this number are applied in injection order, each
// to the text the previous one left. The bytes are fixed here: a fault injected after the events
// are scheduled no longer touches this reply.
void Machine::send_reply(std::string reply, Nanos first) {
    const int index = replies_++;
    int noise = 0;
    unsigned char noise_byte = 0;
    for (const Fault& fault : faults_) {
        if (fault.index != index) continue;
        switch (fault.kind) {
            case Fault::Kind::CorruptReply:
                if (fault.byte >= 0 && static_cast<size_t>(fault.byte) < reply.size()) reply[fault.byte] = static_cast<char>(fault.value);
                break;
            case Fault::Kind::ExtraReplyByte: reply += static_cast<char>(fault.value); break;
            case Fault::Kind::MissingReplyByte:
                if (fault.byte >= 0 && static_cast<size_t>(fault.byte) < reply.size()) reply.erase(fault.byte, 1);
                break;
            case Fault::Kind::Noise:
                noise = fault.byte;
                noise_byte = fault.value;
                break;
            default: break;
        }
    }
    clock_.at(first, [this, reply] { log_.in(clock_.now(), reply); });
    for (size_t k = 0; k < reply.size(); ++k) {
        const unsigned char byte = static_cast<unsigned char>(reply[k]);
        clock_.at(first + (k + 1) * config_.character_time, [this, byte] { uart_.receive(byte); });
    }
    // Noise comes a while after the reply, between exchanges.
    const Nanos noise_start = first + (reply.size() + 1) * config_.character_time;
    if (noise > 0)
        clock_.at(noise_start, [this, noise, noise_byte] {
            log_.stray(clock_.now(), std::string(noise, static_cast<char>(noise_byte)), "(line noise)");
        });
    for (int k = 0; k < noise; ++k)
        clock_.at(noise_start + (k + 1) * config_.character_time, [this, noise_byte] { uart_.receive(noise_byte); });
}

// At speed 10 the default rate is 10 * 400 = 4000 units/s, so 500 units take 125 ms. A speed of 0
// counts as 1 to avoid dividing by zero, and no move takes less than command_time.
Nanos Machine::motion_time(long distance, int speed) const {
    const double rate = (speed > 0 ? speed : 1) * config_.units_per_second_per_speed;
    const Nanos travel = static_cast<Nanos>(std::llround(static_cast<double>(distance) / rate * kSecond));
    return std::max(travel, config_.command_time);
}

// The position becomes the target as soon as the frame is taken, even if `at` lies ahead, so a
// query taken during the travel is answered with the target. A move outside the range is counted
// and noted but still carried out, which is why position_field() has to handle negative values.
void Machine::move_to(int x, int y, int z, Nanos at) {
    if (x < 0 || x > 11999 || y < 0 || y > 15999 || z < 0 || z > 2999) {
        ++out_of_range_;
        log_.note(clock_.now(), "move outside the working range");
    }
    x_ = x;
    y_ = y;
    z_ = z;
    path_.push_back({at, x, y, z});
}

std::string Machine::position_reply() const {
    return "X: " + position_field(x_) + ";Y: " + position_field(y_) + ";Z: " + position_field(z_) + ";\r\x1A";
}

// Exact texts are tested first, then each form by prefix and length, and the first match returns.
// `work` stays 0 where there is a reply, because take() derives the busy time from the reply's
// length.
std::string Machine::execute(const std::string& frame, Nanos& work) {
    const Nanos start = std::max(clock_.now(), busy_until_);
    const bool hpgl = mode_ == 2 || mode_ == 3;
    int a = 0, b = 0;
    work = 0;
    // A refused frame leaves mode, speeds and position alone and gets no reply, but still occupies
    // the machine for command_time.
    auto refuse = [&](const char* why) {
        ++refused_;
        log_.note(clock_.now(), std::string("refused ") + WireLog::notation(frame) + ": " + why);
        work = config_.command_time;
        return std::string();
    };

    if (frame == "OC;\r\x1A" || frame == "@OC;\r\x1A") return position_reply();
    if (frame == "OF;\r\x1A") {
        char reply[32];
        std::snprintf(reply, sizeof reply, "X:%03d;Y:%03d;Z:%03d;  \r\x1A", config_.scale_x % 1000,
                      config_.scale_y % 1000, config_.scale_z % 1000);
        return reply;
    }
    if (frame.size() == 6 && frame[0] == ESC && frame[3] == ':' && frame[4] == '\r' && frame[5] == SUB) {
        const std::string letters = frame.substr(1, 2);
        if (letters == "MD") return std::string("\x1BMD:") + static_cast<char>('0' + mode_) + "\r\x1A";
        if (letters == "BT") {
            char reply[32];
            // The literal is split because B is a hex digit and the escape would otherwise swallow
            // it; the same goes for the F of «FL» below.
            std::snprintf(reply, sizeof reply, "\x1B" "BT: %010ld \r\x1A", config_.buffer_bytes);
            return reply;
        }
        if (letters == "LO") { mode_ = 0; return frame; }
        if (letters == "LI") { mode_ = 1; return frame; }
        if (letters == "LM") { mode_ = 2; return frame; }
        if (letters == "FM") { mode_ = 3; return "\x1B" "FL:\r\x1A"; }
        return refuse("unknown device-control sequence");
    }
    if (frame == "\x1B.)\r\x1A") {
        // Only the two HPGL modes fall back to local; modes 0 and 1 stay as they are.
        if (hpgl) mode_ = 0;
        work = config_.command_time;
        return {};
    }

    const bool hpgl_end = frame.size() >= 3 && frame.compare(frame.size() - 3, 3, ";\r\x1A") == 0;
    // «VS 10.0;» with CR and SUB is 10 bytes and sets 10. Only a zero decimal is accepted; other
    // VS forms fall through to the refusal at the end.
    if (is_prefix(frame, "VS ") && frame.size() == 10 && hpgl_end && digits(frame, 3, 2, a) && frame.substr(5, 2) == ".0") {
        vs_ = a;
        work = config_.command_time;
        return {};
    }
    // «PA 001200, 000300;» with CR and SUB is 20 bytes. PR has the same layout, but each field
    // opens with a sign position: «PR -00050, 000100;» moves x by -50 and y by 100.
    if ((is_prefix(frame, "PA ") || is_prefix(frame, "PR ")) && frame.size() == 20 && hpgl_end && frame[9] == ',' &&
        frame[10] == ' ') {
        const bool absolute = frame[1] == 'A';
        const bool fields = absolute ? frame[3] == '0' && frame[11] == '0' && digits(frame, 4, 5, a) && digits(frame, 12, 5, b)
                                     : signed_digits(frame, 3, 5, a) && signed_digits(frame, 11, 5, b);
        if (!fields) return refuse("malformed plot");
        // The fields are checked before the mode, so a malformed plot counts as refused in every
        // mode and only a well-formed one as ignored.
        if (!hpgl) {
            ++ignored_plots_;
            log_.note(clock_.now(), "plot ignored outside HPGL mode");
            work = config_.command_time;
            return {};
        }
        const int tx = absolute ? a : x_ + a;
        const int ty = absolute ? b : y_ + b;
        const long distance = std::lround(std::hypot(tx - x_, ty - y_));
        work = motion_time(distance, vs_);
        move_to(tx, ty, z_, start);
        return {};
    }
    if (frame == "@HM;\r\x1A") {
        work = config_.home_time;
        move_to(0, 0, 0, start);
        return {};
    }
    // The speed's {NUL} comes after the frame is taken: 11 bytes here.
    if (is_prefix(frame, "@ZD ") && frame.size() == 11 && hpgl_end && digits(frame, 4, 2, a) && frame.substr(6, 2) == ".0") {
        zd_ = a;
        work = config_.command_time;
        return {};
    }
    // Here «;» and CR are the last two bytes, while the speed form above has a SUB after them, so
    // no frame fits both.
    if (is_prefix(frame, "@ZD ") && frame.size() == 11 && frame.compare(9, 2, ";\r") == 0) {
        if (!signed_digits(frame, 4, 4, a)) return refuse("malformed Z step");
        work = motion_time(std::labs(a), zd_);
        move_to(x_, y_, z_ + a, start);
        return {};
    }
    if (is_prefix(frame, "@ZA ") && frame.size() == 11 && hpgl_end) {
        if (!digits(frame, 4, 4, a)) return refuse("malformed Z target");
        work = motion_time(std::labs(a - z_), zd_);
        move_to(x_, y_, a, start);
        return {};
    }
    if (is_prefix(frame, "@CL ") && frame.size() == 12 && hpgl_end) {
        if (!digits(frame, 4, 5, a)) return refuse("malformed segment length");
        segment_length_ = a;
        work = config_.command_time;
        return {};
    }
    if (is_prefix(frame, "@CA ") && frame.size() == 9 && hpgl_end) {
        if (!digits(frame, 4, 2, a)) return refuse("malformed angle");
        angle_ = a;
        work = config_.command_time;
        return {};
    }
    return refuse("unknown instruction");
}

}  // namespace sim
