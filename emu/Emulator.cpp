/*
 * Answers a traced program's system calls and port faults from simulated devices that share one
 * virtual clock. The constructor queues the script's events on that clock. on_syscall hands each
 * trapped call to a handler, which either sets the result itself with skip_syscall or returns
 * without it so that the real call goes ahead; on_fault gives port instructions to the bridge.
 * Idle polls, blocking joystick reads and scripted ENTER presses move the clock forward.
 * keep_running settles why a run ends and, with a keyboard, holds virtual time near real time;
 * facts sums up the run.
 */
#include "Emulator.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <thread>

namespace emu {

namespace {

// Set by interrupt() and read by keep_running and wait_for_record. The volatile sig_atomic_t type
// lets a signal handler write it. It is shared by the whole process and nothing here sets it back
// to 0.
volatile sig_atomic_t interrupted = 0;

// Enough for every start-up record of the largest device and a full queue.
constexpr size_t kMostRecords = 1024;
// Keyboard mode keeps virtual time within this of real time.
constexpr auto kPaceSlack = std::chrono::milliseconds(20);
// Real time may lead virtual time by this much before keep_pace gives up the difference.
constexpr auto kPaceBehind = std::chrono::milliseconds(100);

// True for the clocks that count elapsed time, which must agree with the simulated devices.
// CLOCK_REALTIME and the CPU time clocks give false.
bool virtual_clock(int clock) {
    switch (clock) {
        case CLOCK_MONOTONIC: case CLOCK_MONOTONIC_RAW: case CLOCK_MONOTONIC_COARSE: case CLOCK_BOOTTIME: return true;
    }
    return false;
}

// Both ends are inclusive, so from 0x378 with count 3 gives 0x378-0x37A. The count must be at
// least 1.
std::string hex_range(uint64_t from, uint64_t count) {
    char text[48];
    std::snprintf(text, sizeof text, "0x%llX-0x%llX", static_cast<unsigned long long>(from),
                  static_cast<unsigned long long>(from + count - 1));
    return text;
}

}  // namespace

void Emulator::interrupt() { interrupted = 1; }

// The device and the stick are built on bus_.clock(), so bus_ must be declared before them in the
// class: members are initialised in declaration order, not in the order of this list.
Emulator::Emulator(const Config& config, const JoystickScript* script, Keyboard* keyboard, int enter_fd)
    : config_(config), script_(script), keyboard_(keyboard), enter_fd_(enter_fd), bus_(config.bench),
      device_(std::make_unique<sim::JoystickDevice>(bus_.clock(), config.device)),
      stick_(std::make_unique<StickReporter>(bus_.clock(), *device_, config.rate_hz, config.jitter, config.seed)),
      file_(config.joystick ? device_.get() : nullptr), ports_(bus_), real_start_(std::chrono::steady_clock::now()) {
    for (const sim::Fault& fault : config_.faults) bus_.machine().inject(fault);
    sim::Scheduler& clock = bus_.clock();
    // Both the configuration and the script can ask for an unplug. The presence check lets only
    // the first one act, so unplugged_at_ keeps the time the device really went away.
    auto unplug_at = [this, &clock](sim::Nanos at) {
        clock.at(at, [this] {
            if (!device_->present()) return;
            device_->unplug();
            unplugged_at_ = bus_.clock().now();
        });
    };
    if (config_.unplug_at) unplug_at(*config_.unplug_at);
    if (script_) {
        for (const ScriptEvent& event : script_->events()) {
            switch (event.kind) {
                case ScriptEvent::Kind::Axis:
                    // The callback runs long after this loop, so it holds its own copy of the
                    // event.
                    clock.at(event.at, [this, event] { stick_->set_axis(event.number, event.value); });
                    break;
                case ScriptEvent::Kind::Button:
                    clock.at(event.at, [this, event] { stick_->set_button(event.number, event.value != 0); });
                    break;
                case ScriptEvent::Kind::Record:
                    clock.at(event.at, [this, event] {
                        // A raw record goes straight to the device and bypasses stick_, which
                        // therefore knows nothing of the value sent.
                        device_->deliver_raw(static_cast<uint8_t>(event.type), static_cast<uint8_t>(event.number),
                                             static_cast<int16_t>(event.value));
                    });
                    break;
                case ScriptEvent::Kind::Unplug: unplug_at(event.at); break;
                case ScriptEvent::Kind::Enter: enters_.push_back(event.at); break;
            }
        }
        // A script without ENTER events still gets one press at time 0, so a prompt at start-up
        // does not meet end of input.
        if (enters_.empty()) enters_.push_back(0);
        // Latest first, so that console_read can take the earliest press from the back: presses at
        // 1 s, 3 s and 2 s are stored as 3, 2, 1.
        std::sort(enters_.rbegin(), enters_.rend());
        // Without an explicit end the run goes on for the settle time after the last event: a last
        // event at 2 s and a settle time of 0.5 s end it at 2.5 s.
        script_end_ = script_->end().value_or(script_->last_time() + config_.settle);
    }
    if (keyboard_)
        for (const KeyAction& action : keyboard_->initial())
            if (action.kind == KeyAction::Kind::Axis) stick_->set_axis(action.number, action.value);
}

// Keeps the first error text, and leaves a run that has already ended for another reason as it is.
void Emulator::fail(const std::string& why) {
    if (end_ == End::Running || end_ == End::Error) {
        end_ = End::Error;
        if (error_.empty()) error_ = why;
    }
}

// The earlier of the script's end and the time limit, or empty when neither is set and the run has
// no end in virtual time.
std::optional<sim::Nanos> Emulator::deadline() const {
    if (script_end_ && config_.time_limit) return std::min(*script_end_, *config_.time_limit);
    return script_end_ ? script_end_ : config_.time_limit;
}

void Emulator::on_syscall(Tracee& child, const Trap& trap) {
    ++trapped_;
    const bool t = trap.i386;
    switch (trap.call) {
        case Trapped::Ioperm: case Trapped::Iopl: grant(child, trap); return;
        case Trapped::Open: open(child, child.arg(0, t), static_cast<int>(child.arg(1, t))); return;
        // openat has the directory descriptor first, so path and flags sit one place later than in
        // open. The directory is not looked at: the path must match the joystick's as written.
        case Trapped::OpenAt: open(child, child.arg(1, t), static_cast<int>(child.arg(2, t))); return;
        case Trapped::JoystickRead: joystick_read(child, child.arg(1, t), child.arg(2, t)); return;
        case Trapped::ConsoleRead: console_read(); return;
        case Trapped::JoystickIoctl: joystick_ioctl(child, child.arg(1, t), child.arg(2, t)); return;
        case Trapped::JoystickFcntl: joystick_fcntl(child, static_cast<int>(child.arg(1, t)), child.arg(2, t)); return;
        case Trapped::ClockGettime: clock_gettime(child, static_cast<int>(child.arg(0, t)), child.arg(1, t), false); return;
        case Trapped::ClockGettime32: clock_gettime(child, static_cast<int>(child.arg(0, t)), child.arg(1, t), true); return;
    }
    fail("the seccomp filter stopped a call the emulator does not know");
}

void Emulator::grant(Tracee& child, const Trap& trap) {
    ++grant_requests_;
    const bool t = trap.i386;
    // These defaults serve iopl, which covers the whole port space; ioperm replaces them with its
    // own range. A range may end at port 0xFFFF but not beyond: from 0xFFFF, count 1 passes and
    // count 2 gives EINVAL.
    uint64_t from = 0, count = 0x10000;
    if (trap.call == Trapped::Ioperm) {
        from = child.arg(0, t);
        count = child.arg(1, t);
        if (count == 0 || from + count > 0x10000) return child.skip_syscall(-EINVAL);
    } else if (child.arg(0, t) > 3) {
        return child.skip_syscall(-EINVAL);
    }
    // ioperm carries an on/off flag in its third argument; for iopl, level 0 turns access off and
    // levels 1 to 3 turn it on.
    const int turn_on = trap.call == Trapped::Ioperm ? static_cast<int>(child.arg(2, t)) : child.arg(0, t) != 0;
    const bool granted = bus_.grant(from, count, turn_on) == 0;
    if (!granted) ++grants_refused_;
    // Each request that passes the range checks overwrites this text, so facts reports the latest
    // one.
    grant_range_ = std::string(granted ? "granted " : "refused (--refuse-ports) ") + hex_range(from, count);
    child.skip_syscall(granted ? 0 : -EPERM);
}

void Emulator::open(Tracee& child, uint64_t path, int flags) {
    const std::optional<std::string> name = child.read_string(path, 4096);
    if (!name || *name != kJoystickPath) return;  // every other file opens for real
    const long result = file_.open(flags);
    opened_ |= result == 0;
    // The program gets a made-up descriptor number, since no real file was opened; a failed open
    // hands back the negative error code.
    child.skip_syscall(result == 0 ? kJoystickFd : result);
}

void Emulator::joystick_read(Tracee& child, uint64_t buffer, uint64_t count) {
    const size_t bytes = static_cast<size_t>(std::min<uint64_t>(count, kMostRecords * sizeof(js_event)));
    // The extra element leaves room for a count that is not a whole number of records: with 8-byte
    // records, 20 bytes give 20 / 8 + 1 = 3 records, 24 bytes of space. It also keeps the buffer
    // non-empty for a count of 0.
    std::vector<js_event> records(bytes / sizeof(js_event) + 1);
    long result = file_.read(records.data(), bytes);
    if (result == -EAGAIN) {
        if (!file_.nonblocking()) {
            result = wait_for_record(records.data(), bytes);
        } else if (last_read_empty_ && bus_.port_accesses() == accesses_at_last_read_) {
            // The program is idling: nothing but joystick polls since the last
            // empty one. Let virtual time run on to what can change that.
            idle_pass();
            result = file_.read(records.data(), bytes);
        }
    }
    // Remembered for the next poll, which counts as idling only if this one was empty and no port
    // was touched in between. A first empty poll thus costs no virtual time; a second in a row
    // lets the clock run on.
    last_read_empty_ = result == -EAGAIN;
    accesses_at_last_read_ = bus_.port_accesses();
    if (result > 0 && !child.write(buffer, records.data(), static_cast<size_t>(result))) result = -EFAULT;
    child.skip_syscall(result);
}

// Advances to the nearest of one idle step, the next scheduled event and the deadline. At 1.000 s
// with a step of 10 ms and an event due at 1.004 s, the clock stops at 1.004 s, so the program can
// poll right after the event.
void Emulator::idle_pass() {
    sim::Scheduler& clock = bus_.clock();
    sim::Nanos target = clock.now() + config_.idle_step;
    if (clock.pending()) target = std::min(target, clock.next());
    // A deadline already reached is left out, or the target would lie in the past.
    if (const auto end = deadline(); end && *end > clock.now()) target = std::min(target, *end);
    clock.advance_to(target);
}

// Stands in for a blocking read: it tries the device, then moves the clock one event at a time
// until a record, an error or the end of the run turns up. It does not return EAGAIN; a wait cut
// short gives EINTR, and keep_running then finds the reason for the end.
long Emulator::wait_for_record(js_event* into, size_t bytes) {
    sim::Scheduler& clock = bus_.clock();
    for (;;) {
        const long result = file_.read(into, bytes);
        if (result != -EAGAIN) return result;
        const auto end = deadline();
        if (interrupted || (end && clock.now() >= *end)) return -EINTR;
        if (clock.pending()) {
            // Stopping at the deadline keeps events due after it from running.
            clock.advance_to(end ? std::min(clock.next(), *end) : clock.next());
        } else if (keyboard_) {
            if (keyboard_->quit()) return -EINTR;
            // With nothing scheduled only a key press can help, so this waits in real time, in
            // slices of at most 100 ms, while virtual time stands still.
            keyboard_->wait(100);
            apply_keys();
        } else {
            // Nothing scheduled can ever bring a record: the script is over.
            if (end_ == End::Running) end_ = End::ScriptDone;
            return -EINTR;
        }
    }
}

// The read itself is not skipped: the line end is put into the program's input first, and the real
// read then picks it up.
void Emulator::console_read() {
    if (keyboard_) return;  // the person types ENTER
    if (!enters_.empty()) {
        const sim::Nanos at = enters_.back();
        enters_.pop_back();
        // A press due later pulls the clock forward to its time; one whose time has passed is
        // typed at once.
        if (at > bus_.clock().now()) bus_.clock().advance_to(at);
        if (write(enter_fd_, "\n", 1) != 1) fail("cannot type ENTER for the program");
        ++enters_given_;
    } else if (!console_closed_) {
        close(enter_fd_);  // no more ENTER presses in the script: end of input
        // Guards against a second close, which could hit an unrelated file that had since been
        // given the same descriptor number.
        console_closed_ = true;
    }
}

void Emulator::joystick_ioctl(Tracee& child, uint64_t request, uint64_t argument) {
    std::vector<unsigned char> out;
    long result = file_.ioctl(static_cast<unsigned long>(request), out);
    // Only requests that produced data touch the program's memory; a bad address there turns the
    // result into EFAULT.
    if (!out.empty() && !child.write(argument, out.data(), out.size())) result = -EFAULT;
    child.skip_syscall(result);
}

void Emulator::joystick_fcntl(Tracee& child, int command, uint64_t argument) {
    // A command that yields no result here is not skipped and runs as a real call.
    if (const std::optional<long> result = file_.fcntl(command, static_cast<unsigned long>(argument))) child.skip_syscall(*result);
}

void Emulator::clock_gettime(Tracee& child, int clock, uint64_t timespec, bool time32) {
    if (!virtual_clock(clock)) return;  // wall clock and CPU clocks stay real
    const sim::Nanos now = bus_.clock().now();
    bool written;
    // The 32-bit call takes two 4-byte fields, and writing the 64-bit pair would overrun the
    // caller's structure. Either way 1.5 virtual seconds become 1 and 500000000.
    if (time32) {
        const int32_t ts[2] = {static_cast<int32_t>(now / sim::kSecond), static_cast<int32_t>(now % sim::kSecond)};
        written = child.write(timespec, ts, sizeof ts);
    } else {
        const int64_t ts[2] = {static_cast<int64_t>(now / sim::kSecond), static_cast<int64_t>(now % sim::kSecond)};
        written = child.write(timespec, ts, sizeof ts);
    }
    child.skip_syscall(written ? 0 : -EFAULT);
}

// Returns true when the fault was dealt with here and false when it is left to the caller. A port
// used without a grant is noted for facts and gives false; an unsupported instruction gives true,
// because fail has already ended the run.
bool Emulator::on_fault(Tracee& child) {
    ++trapped_;
    switch (ports_.carry_out(child)) {
        case PortBridge::Result::Done: return true;
        case PortBridge::Result::NotPortFault: return false;
        case PortBridge::Result::NoGrant: ungranted_port_ = static_cast<int>(ports_.last_port()); return false;
        case PortBridge::Result::Unsupported: fail(ports_.error()); return true;
    }
    return false;
}

void Emulator::apply_keys() {
    if (!keyboard_ || !keyboard_->has_actions()) return;
    for (const KeyAction& action : keyboard_->take()) {
        // Actions for an axis the device lacks are dropped: with 2 axes, only numbers 0 and 1
        // pass.
        if (action.kind == KeyAction::Kind::Axis && action.number < device_->config().axes)
            stick_->set_axis(action.number, action.value);
        if (action.kind == KeyAction::Kind::Button) stick_->set_button(action.number, action.value != 0);
    }
}

// Needs a keyboard, which keep_running checks before the call.
void Emulator::keep_pace() {
    // A person plays in real time: virtual time may not run ahead of it, and
    // time lost while the program was slow or waited at its prompt is not made up.
    const auto virtual_elapsed = std::chrono::nanoseconds(bus_.clock().now());
    const auto real_elapsed = std::chrono::steady_clock::now() - real_start_;
    if (real_elapsed > virtual_elapsed + kPaceBehind) {
        // Moves the start so that real elapsed time equals virtual again: at 2 s virtual and 5 s
        // real, the start shifts by 3 s and the program does not race to catch up.
        real_start_ = std::chrono::steady_clock::now() - std::chrono::duration_cast<std::chrono::steady_clock::duration>(virtual_elapsed);
    } else if (virtual_elapsed > real_elapsed + kPaceSlack) {
        const auto ahead = std::chrono::duration_cast<std::chrono::milliseconds>(virtual_elapsed - real_elapsed);
        // The cap brings control back to keep_running's checks for quit and interruption: a lead
        // of 250 ms is worked off over several calls.
        keyboard_->wait(static_cast<int>(std::min<long long>(ahead.count(), 100)));
    }
}

// The first reason found sticks, since each test applies only while the run is still Running. An
// interruption comes before the keyboard's quit, and both before the time checks.
bool Emulator::keep_running() {
    if (interrupted && end_ == End::Running) end_ = End::Interrupted;
    if (keyboard_ && end_ == End::Running) {
        if (keyboard_->quit()) {
            end_ = End::Quit;
        } else {
            apply_keys();
            keep_pace();
        }
    }
    if (end_ == End::Running) {
        const sim::Nanos now = bus_.clock().now();
        const bool limit = config_.time_limit && now >= *config_.time_limit;
        const bool done = script_end_ && now >= *script_end_;
        // One clock jump can pass both ends, and then the earlier one names the reason: limit 4 s
        // and script end 3 s give ScriptDone. A tie goes to TimeLimit.
        if (limit && (!done || *config_.time_limit <= *script_end_)) end_ = End::TimeLimit;
        else if (done) end_ = End::ScriptDone;
    }
    return end_ == End::Running;
}

RunFacts Emulator::facts() {
    RunFacts f;
    sim::SimBus& bus = bus_;
    const sim::WireLog& log = bus.log();
    for (const sim::WireLog::Entry& entry : log.entries()) {
        switch (entry.kind) {
            case sim::WireLog::Kind::Out: ++f.frames_out, f.bytes_out += entry.bytes.size(); break;
            case sim::WireLog::Kind::In: ++f.replies_in, f.bytes_in += entry.bytes.size(); break;
            // Stray bytes belong to no frame, so they are counted apart from the replies.
            case sim::WireLog::Kind::Stray: f.stray_bytes += entry.bytes.size(); break;
            default: break;
        }
    }
    f.virtual_time = bus.clock().now();
    f.real_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - real_start_).count();
    const sim::Machine& machine = bus.machine();
    f.x = machine.x(), f.y = machine.y(), f.z = machine.z(), f.mode = machine.mode();
    f.lost_bytes = bus.uart().lost_on_transmit() + bus.uart().lost_on_receive();
    f.refused_frames = machine.refused_frames();
    f.ignored_plots = machine.ignored_plots();
    f.out_of_range_moves = machine.out_of_range_moves();
    f.port_accesses = bus.port_accesses();
    f.trapped_calls = trapped_;
    f.port_grant = grant_requests_ == 0 ? "never asked for" : grant_range_;
    // A negative value means that no port was used without a grant.
    if (ungranted_port_ >= 0) {
        char text[96];
        std::snprintf(text, sizeof text, "; port 0x%X used without a grant, which ends the program", ungranted_port_);
        f.port_grant += text;
    }
    char text[160];
    if (!config_.joystick) {
        f.joystick = std::string("none at ") + kJoystickPath + " (--no-joystick)";
    } else if (!opened_) {
        f.joystick = "never opened";
    } else {
        std::snprintf(text, sizeof text, "%llu records read, %llu overflows",
                      static_cast<unsigned long long>(device_->records_read()),
                      static_cast<unsigned long long>(device_->overflows()));
        f.joystick = text;
    }
    if (unplugged_at_) {
        // The buffer can be reused because f.joystick already holds its own copy of the earlier
        // text.
        std::snprintf(text, sizeof text, ", unplugged at %.3f s", static_cast<double>(*unplugged_at_) / sim::kSecond);
        f.joystick += text;
    }
    if (keyboard_) {
        f.console_input = "the keyboard";
    } else {
        std::snprintf(text, sizeof text, "ENTER typed %llu times%s", static_cast<unsigned long long>(enters_given_),
                      console_closed_ ? ", then end of input" : "");
        f.console_input = text;
    }
    return f;
}

}  // namespace emu
