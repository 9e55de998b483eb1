// jorvane-emu: runs the unmodified jorvane binary against the simulated
// machine, with a simulated joystick, and reports what happened.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "Emulator.h"
#include "JoystickScript.h"
#include "Keyboard.h"
#include "Options.h"
#include "RunSummary.h"
#include "SeccompFilter.h"
#include "ToolPathPicture.h"
#include "Tracer.h"

namespace {

// Distinct from every status the program itself ends with (0, 1, 2, 3, 255).
constexpr int kEmulatorFailed = 125;
// 128 plus SIGINT's number 2, the same form run() gives a program that a signal ended.
constexpr int kInterrupted = 130;

// Tries the emulator's own directory, then its parent. If neither holds an executable, the first
// path is still returned, so that run() can name it in its error.
std::string beside_emulator() {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "jorvane";
    std::string dir(self, static_cast<size_t>(n));
    // Keeps the trailing slash: /a/b/emu becomes /a/b/. With no slash at all, npos + 1 wraps to 0
    // and the result is empty.
    dir.resize(dir.rfind('/') + 1);
    for (const char* candidate : {"jorvane", "../jorvane"})
        if (access((dir + candidate).c_str(), X_OK) == 0) return dir + candidate;
    return dir + "jorvane";
}

void on_interrupt(int) { emu::Emulator::interrupt(); }

void catch_interrupts() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;  // no SA_RESTART: the tracer's wait returns and ends the run
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
    // The program's input is a pipe the emulator writes; a program gone early must not end the emulator.
    ::signal(SIGPIPE, SIG_IGN);
}

// Every trap is a round trip between the program and the tracer; on one CPU
// it is a direct switch, across two it waits for the other CPU to wake up,
// which doubles the cost. The child inherits the mask at fork.
void share_one_cpu() {
    const int cpu = sched_getcpu();
    if (cpu < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);  // a refusal only costs speed
}

std::string seconds(sim::Nanos t) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(t) / sim::kSecond);
    return text;
}

// Problems up to and including tracer.start throw, and main prints just their message. Later ones
// are kept in `failure`, so the wire log, the pictures and the summary are still attempted; the
// first one recorded is the one reported.
int run(const emu::Options& o) {
    const std::string program = o.program.empty() ? beside_emulator() : o.program;
    if (access(program.c_str(), X_OK) != 0)
        throw std::runtime_error("no program to run at " + program + " (" + std::strerror(errno) +
                                 "): build jorvane, or name it after --");

    std::optional<emu::JoystickScript> script;
    std::unique_ptr<emu::Keyboard> keyboard;
    // A script wins over the keyboard even when both are asked for; the keyboard is otherwise
    // taken by request or when standard input is a terminal.
    if (!o.script.empty()) {
        script = emu::JoystickScript::load(o.script);
        // The message from the check names the line in the script, and the file name is put in
        // front of it here.
        try {
            script->check_against(o.device.axes, o.device.buttons);
        } catch (const std::invalid_argument& error) {
            throw std::invalid_argument(o.script + ": " + error.what());
        }
    } else if (o.keyboard || isatty(STDIN_FILENO)) {
        keyboard = std::make_unique<emu::Keyboard>();
    } else {
        throw std::runtime_error("no joystick input: give --script FILE, or start it on a terminal to use the keyboard");
    }

    // Left at -1, the program writes to the emulator's own standard output.
    int console_fd = -1;
    if (!o.console.empty()) {
        console_fd = open(o.console.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (console_fd < 0) throw std::runtime_error("cannot write the console file " + o.console + ": " + std::strerror(errno));
    }
    std::ofstream wire_log;
    if (!o.wire_log.empty()) {
        wire_log.open(o.wire_log, std::ios::trunc);
        if (!wire_log) throw std::runtime_error("cannot write the wire log " + o.wire_log + ": " + std::strerror(errno));
    }
    int input[2];
    // Without O_CLOEXEC the program would inherit the write end of its own input, and could then
    // never see that input end.
    if (pipe2(input, O_CLOEXEC) != 0) throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    catch_interrupts();

    emu::Emulator::Config config;
    config.bench.grant_refused = o.refuse_ports;
    config.bench.machine = o.machine;
    config.faults = o.faults;
    config.joystick = o.joystick;
    config.device = o.device;
    config.rate_hz = o.rate_hz;
    config.jitter = o.jitter;
    config.seed = o.seed;
    config.unplug_at = o.unplug_at;
    config.time_limit = o.time_limit;
    config.settle = o.settle;
    // The emulator is handed plain pointers to the script and the keyboard, null for the one not
    // in use. Both are declared before it; the keyboard is nevertheless destroyed early, by the
    // reset after the run.
    emu::Emulator emulator(config, script ? &*script : nullptr, keyboard.get(), input[1]);

    // The pinning has to come before tracer.start, which forks.
    if (o.pin) share_one_cpu();
    emu::Tracer tracer;
    emu::Tracer::Launch launch;
    launch.path = program;
    launch.argv.push_back(program);
    launch.argv.insert(launch.argv.end(), o.program_args.begin(), o.program_args.end());
    launch.stdin_fd = input[0];
    launch.stdout_fd = console_fd;
    // The reserved descriptor and the filter have to use the same number: the filter traps ioctl
    // and fcntl on that descriptor alone, and read only there and on standard input.
    launch.reserved_fd = emu::Emulator::kJoystickFd;
    launch.filter = emu::build_filter(emu::Emulator::kJoystickFd);
    tracer.start(launch);
    // The program now has its own copy. With this one closed, a write after the program has gone
    // fails with EPIPE instead of filling a pipe nobody reads.
    close(input[0]);
    // Started only now, so a program that cannot be launched throws before the keyboard is
    // running.
    if (keyboard) keyboard->start(input[1]);

    emu::Tracer::Outcome outcome{emu::Tracer::Outcome::How::Ended, 0};
    std::string failure;
    try {
        outcome = tracer.run(emulator);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    keyboard.reset();  // the terminal is itself again before anything is printed
    // An error thrown by the tracer takes precedence over one the emulator recorded.
    if (failure.empty() && emulator.end() == emu::Emulator::End::Error) failure = emulator.error();

    if (wire_log.is_open()) {
        wire_log << emulator.bench().log().text(o.wire_times);
        if (!wire_log.flush() && failure.empty()) failure = "cannot write the wire log " + o.wire_log;
    }
    if (!o.svg.empty() || !o.hpgl.empty()) {
        const sim::ToolPathPicture picture(emulator.bench().machine().tool_path());
        // For a name without a slash, npos + 1 wraps to 0 and the whole name is kept.
        std::string ran = program.substr(program.rfind('/') + 1);
        for (const std::string& arg : o.program_args) ran += " " + arg;
        // The order of the conditions matters: the picture is saved even after an earlier failure,
        // and failure.empty() only decides whether this message is kept. The plot below works the
        // same way.
        if (!o.svg.empty() && !picture.save_svg(o.svg, "what the machine engraved", ran + ", under jorvane-emu") &&
            failure.empty())
            failure = "cannot write the picture " + o.svg;
        if (!o.hpgl.empty() && !picture.save_hpgl(o.hpgl) && failure.empty()) failure = "cannot write the plot " + o.hpgl;
    }

    emu::RunFacts facts = emulator.facts();
    int status = 0;
    using How = emu::Tracer::Outcome::How;
    // Any failure outranks the program's own result, so a program that exited with 0 still yields
    // kEmulatorFailed if, say, the wire log could not be written.
    if (!failure.empty()) {
        facts.ended = "the emulator failed";
        status = kEmulatorFailed;
    } else if (outcome.how == How::Exited) {
        facts.ended = "the program exited with status " + std::to_string(outcome.status);
        status = outcome.status;
    } else if (outcome.how == How::Signalled) {
        facts.ended = "the program was ended by signal " + std::to_string(outcome.status) + " (" + strsignal(outcome.status) + ")";
        // Follows the shell's convention: a program ended by SIGSEGV, signal 11, gives 139.
        status = 128 + outcome.status;
    } else {
        // Here the emulator stopped the run. A time limit, a quit and a finished script are normal
        // ends and leave the status at 0; only an interrupt changes it.
        switch (emulator.end()) {
            case emu::Emulator::End::TimeLimit: facts.ended = "time limit reached at " + seconds(facts.virtual_time); break;
            case emu::Emulator::End::Quit: facts.ended = "quit from the keyboard"; break;
            case emu::Emulator::End::Interrupted:
                facts.ended = "interrupted";
                status = kInterrupted;
                break;
            default: facts.ended = "script done at " + seconds(facts.virtual_time); break;
        }
    }
    if (!o.quiet) {
        // On a terminal the program may have left the cursor in the middle of a line.
        if (isatty(STDERR_FILENO)) std::fputc('\n', stderr);
        std::fputs(emu::format_summary(facts).c_str(), stderr);
    }
    if (!failure.empty()) std::fprintf(stderr, "jorvane-emu: %s\n", failure.c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    emu::Options options;
    try {
        options = emu::parse_options(argc, argv);
    } catch (const emu::UsageError& error) {
        // Usage errors are caught apart from the failures of run() so that they can point to the
        // help text.
        std::fprintf(stderr, "jorvane-emu: %s; see jorvane-emu --help\n", error.what());
        return kEmulatorFailed;
    }
    if (options.help) {
        std::fputs(emu::usage_text(), stdout);
        return 0;
    }
    try {
        return run(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "jorvane-emu: %s\n", error.what());
        return kEmulatorFailed;
    }
}
