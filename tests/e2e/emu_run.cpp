/*
 * Forks and execs the emulator for one run, then turns the files it leaves into an EmuRun for the
 * tests to query. The script goes into a fresh temporary directory, and the console, wire and
 * stderr text come back from files there. The directory goes when run_emulated returns, so the
 * EmuRun holds its own copies. The parent polls the child against a real-time limit and reads the
 * files once the wait is over. The accessors search those copies; wire and wire_at_us are filled
 * in step, so one index serves both.
 */
#include "emu_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace e2e {

namespace {

// A file that can't be opened reads as an empty string, so a run that wrote no log gives empty
// text, not an error.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A fresh directory for one run's files, removed with it.
class RunDirectory {
public:
    RunDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "jorvane-e2e-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so pattern must be writable and holds the real
        // name only after the call.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a directory for the run");
        path_ = pattern;
    }
    ~RunDirectory() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::filesystem::path operator/(const char* name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace

std::vector<Binary> jorvane_binaries() {
    return {{"native", JORVANE_NATIVE_PATH}, {"i386", JORVANE_I386_PATH}};
}

std::vector<std::string> EmuRun::frames_out() const {
    std::vector<std::string> out;
    for (const std::string& line : wire)
        if (line.rfind("> ", 0) == 0) out.push_back(line.substr(2));
    return out;
}

std::vector<std::string> EmuRun::frames() const {
    std::vector<std::string> out;
    for (const std::string& line : wire)
        if (line.rfind("> ", 0) == 0 || line.rfind("< ", 0) == 0) out.push_back(line);
    return out;
}

double EmuRun::first_at_us(const std::string& prefix) const {
    for (size_t k = 0; k < wire.size(); ++k)
        if (wire[k].rfind(prefix, 0) == 0) return wire_at_us[k];
    return -1;
}

std::string EmuRun::summary_field(const std::string& name) const {
    for (const std::string& line : split_lines(summary)) {
        const size_t at = line.find_first_not_of(' ');
        if (at == std::string::npos || line.compare(at, name.size(), name) != 0) continue;
        // For "port accesses  0", asking for "port" finds the next text one space on, short of the
        // two required, so the line is passed over; "port accesses" gets "0".
        const size_t value = line.find_first_not_of(' ', at + name.size());
        // The name must be followed by the column gap, not be the start of a longer name.
        if (value == std::string::npos || value < at + name.size() + 2) continue;
        return line.substr(value);
    }
    return "";
}

std::vector<std::string> EmuRun::console_lines() const { return split_lines(console); }

EmuRun run_emulated(const std::string& binary, const std::string& script, const std::vector<std::string>& options,
                    int real_seconds_limit, const std::vector<std::string>& program_args) {
    RunDirectory dir;
    const std::string script_path = dir / "script.jog", console_path = dir / "console.txt",
                      wire_path = dir / "wire.txt", stderr_path = dir / "stderr.txt";
    // The temporary stream closes at the end of this statement, so the script is on disk before
    // the child starts.
    std::ofstream(script_path) << script;

    std::vector<std::string> args = {JORVANE_EMU_PATH};
    args.insert(args.end(), options.begin(), options.end());
    for (const std::string& arg : {std::string("--script"), script_path, std::string("--console"), console_path,
                                   std::string("--wire-log"), wire_path, std::string("--wire-times"),
                                   std::string("--"), binary})
        args.push_back(arg);
    args.insert(args.end(), program_args.begin(), program_args.end());
    std::vector<char*> argv;
    // These pointers reach into the strings of args, which must not change from here until the
    // exec.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    EmuRun run;
    const pid_t pid = fork();
    if (pid == 0) {
        const int null_fd = open("/dev/null", O_RDWR);
        const int err_fd = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null_fd, STDIN_FILENO);
        dup2(null_fd, STDOUT_FILENO);
        dup2(err_fd, STDERR_FILENO);
        execv(argv[0], argv.data());
        // Reached only when execv fails; _exit keeps the child from running the parent's exit
        // handlers or flushing its copied buffers.
        _exit(127);
    }
    if (pid < 0) throw std::runtime_error("cannot start jorvane-emu");
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(real_seconds_limit);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now > limit && !run.timed_out) {
            run.timed_out = true;
            kill(pid, SIGTERM);  // the emulator ends the program and still writes its logs
        }
        // Ten seconds after the limit the child is killed outright, so one that ignores SIGTERM
        // can't hang the test.
        if (now > limit + std::chrono::seconds(10)) kill(pid, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Death by signal maps to 128 plus its number, as shells do: SIGKILL (9) gives 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.console = read_file(console_path);
    // Each wire line is "[   1234.5 us] what": the stamp apart, the rest as the log writes it.
    for (const std::string& line : split_lines(read_file(wire_path))) {
        const size_t end = line.find("] ");
        const bool stamped = line.size() > 1 && line[0] == '[' && end != std::string::npos;
        // strtod skips the padding and stops at " us", so "[   1234.5 us] CTS up" gives 1234.5; an
        // unstamped line gets -1 to keep both vectors the same length.
        run.wire_at_us.push_back(stamped ? std::strtod(line.c_str() + 1, nullptr) : -1);
        run.wire.push_back(stamped ? line.substr(end + 2) : line);
    }
    run.summary = read_file(stderr_path);
    return run;
}

void EmulatedJorvane::SetUp() {
    if (GetParam().path.empty())
        GTEST_SKIP() << "no " << GetParam().name << " jorvane: configure with -DJORVANE_I386_BINARY=PATH to run these rows";
}

}  // namespace e2e
