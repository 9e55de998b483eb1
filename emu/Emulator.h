// The emulated PC around the program: the bench with its machine, the
// joystick device and the file the program holds on it, the script or the
// keyboard, and the answers to every trapped call and port fault, all in the
// bench's virtual time.
#pragma once
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "JoystickDevice.h"
#include "JoystickFile.h"
#include "JoystickScript.h"
#include "Keyboard.h"
#include "PortBridge.h"
#include "RunSummary.h"
#include "SimBus.h"
#include "StickReporter.h"
#include "Tracer.h"

namespace emu {

class Emulator : public Tracer::Handler {
public:
    // The descriptor number the joystick is served on, held by a placeholder in the child.
    static constexpr int kJoystickFd = 100;
    static constexpr const char* kJoystickPath = "/dev/input/js0";

    struct Config {
        sim::SimBus::Options bench;
        std::vector<sim::Fault> faults;
        bool joystick = true;
        sim::JoystickDevice::Config device;
        double rate_hz = 0;
        int jitter = 0;
        unsigned seed = 1;
        std::optional<sim::Nanos> unplug_at;
        std::optional<sim::Nanos> time_limit;
        sim::Nanos settle = 1 * sim::kSecond;
        // How far one idle pass of the program may move virtual time.
        sim::Nanos idle_step = 10 * sim::kMilli;
    };

    enum class End { Running, ScriptDone, TimeLimit, Quit, Interrupted, Error };

    // Exactly one of `script` and `keyboard`. `enter_fd` is the write end of
    // the program's standard input; in script mode the emulator types ENTER there.
    Emulator(const Config& config, const JoystickScript* script, Keyboard* keyboard, int enter_fd);

    void on_syscall(Tracee& child, const Trap& trap) override;
    bool on_fault(Tracee& child) override;
    bool keep_running() override;

    End end() const { return end_; }
    const std::string& error() const { return error_; }
    sim::SimBus& bench() { return bus_; }
    RunFacts facts();

    // From a signal handler: end the run at the next stop.
    static void interrupt();

private:
    void open(Tracee& child, uint64_t path, int flags);
    void joystick_read(Tracee& child, uint64_t buffer, uint64_t count);
    long wait_for_record(js_event* into, size_t bytes);
    void idle_pass();
    void console_read();
    void joystick_ioctl(Tracee& child, uint64_t request, uint64_t argument);
    void joystick_fcntl(Tracee& child, int command, uint64_t argument);
    void clock_gettime(Tracee& child, int clock, uint64_t timespec, bool time32);
    void grant(Tracee& child, const Trap& trap);
    void apply_keys();
    void keep_pace();
    std::optional<sim::Nanos> deadline() const;
    void fail(const std::string& why);

    Config config_;
    const JoystickScript* script_;
    Keyboard* keyboard_;
    int enter_fd_;
    sim::SimBus bus_;
    std::unique_ptr<sim::JoystickDevice> device_;
    std::unique_ptr<StickReporter> stick_;
    JoystickFile file_;
    PortBridge ports_;
    std::vector<sim::Nanos> enters_;  // script ENTER presses still to come, latest first
    std::optional<sim::Nanos> script_end_;

    End end_ = End::Running;
    std::string error_;
    // An idle pass: the last joystick read found nothing, and no port was touched since.
    bool last_read_empty_ = false;
    uint64_t accesses_at_last_read_ = 0;
    std::chrono::steady_clock::time_point real_start_;

    uint64_t trapped_ = 0, grant_requests_ = 0, grants_refused_ = 0, enters_given_ = 0;
    int ungranted_port_ = -1;
    std::string grant_range_;
    std::optional<sim::Nanos> unplugged_at_;
    bool opened_ = false;
    bool console_closed_ = false;
};

}  // namespace emu
