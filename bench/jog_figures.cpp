// Jog figures of the real jorvane under jorvane-emu, in virtual time, read off
// the timed wire log: how soon a released stick stops sending motion, how
// close a held stick's passes come to what the line allows, and how soon a
// joystick record's first frame starts on the line.
//
// jorvane_jog_figures [--emu PATH] [--jorvane PATH] [--runs N]
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// 38400 baud, one start bit, eight data bits, one stop bit.
constexpr double kLineBytesPerSecond = 3840;
constexpr double kByteUs = 1e6 / kLineBytesPerSecond;
// One pass of a stick plot: mode query, position query, the plot, mode query
// and position query (42 bytes out, 78 in), then the confirmation queries.
constexpr int kPlotPassBytes = 42 + 78;
constexpr int kConfirmationBytes = 37;
constexpr double kReportPeriodUs = 1e6 / 125;  // the stick's report rate in figure (a)

const std::string kZeroPlot = "«PR␠000000,␠000000;{CR}{SUB}»";

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The bytes a text in frame notation stands for: «…», with ␠ and {CR}, {SUB},
// {ESC}, {NUL}, {0xNN} each one byte.
int notation_bytes(const std::string& text) {
    const std::string open = "«", close = "»";
    size_t at = text.find(open), end = text.rfind(close);
    if (at == std::string::npos || end == std::string::npos || end < at) return 0;
    int bytes = 0;
    for (at += open.size(); at < end; ++bytes) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        if (lead == '{') {
            at = text.find('}', at) + 1;
        } else {
            ++at;
            while (at < end && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;  // rest of a UTF-8 character
        }
    }
    return bytes;
}

struct WireFrame {
    double at_us;  // when the machine had the whole frame, or when the reply began
    bool out;
    std::string text;
    int bytes;
    bool is(const char* prefix) const { return starts_with(text, prefix); }
    bool moves() const { return out && is("«PR") && text != kZeroPlot; }
    // When its first byte began on the line, for a frame sent back to back.
    double first_byte_us() const { return at_us - bytes * kByteUs; }
};

// Runs jorvane-emu on a jorvane with a joystick script and gives back the timed wire log.
class Emulator {
public:
    Emulator(std::string emu, std::string jorvane) : emu_(std::move(emu)), jorvane_(std::move(jorvane)) {}

    std::vector<WireFrame> run(const std::string& script, const std::vector<std::string>& options) const {
        char pattern[] = "/tmp/jorvane-jog-figures-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error(std::string("cannot make a directory for a run: ") + strerror(errno));
        const std::filesystem::path dir = pattern;
        const std::string script_path = dir / "script.jog", wire_path = dir / "wire.txt", console_path = dir / "console.txt",
                          errors_path = dir / "stderr.txt";
        std::ofstream(script_path) << script;
        std::vector<std::string> args = {emu_, "--quiet"};
        args.insert(args.end(), options.begin(), options.end());
        for (const std::string& arg : {std::string("--script"), script_path, std::string("--console"), console_path,
                                       std::string("--wire-log"), wire_path, std::string("--wire-times"), std::string("--"),
                                       jorvane_})
            args.push_back(arg);
        const int status = spawn(args, errors_path);
        std::vector<WireFrame> frames = read_wire(wire_path);
        const std::string errors = first_line(errors_path);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        if (status != 0)
            throw std::runtime_error("jorvane-emu ended with status " + std::to_string(status) + (errors.empty() ? "" : ": ") + errors);
        return frames;
    }

private:
    static int spawn(std::vector<std::string>& args, const std::string& errors_path) {
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid < 0) throw std::runtime_error(std::string("cannot start jorvane-emu: ") + strerror(errno));
        if (pid == 0) {
            const int null_fd = open("/dev/null", O_RDWR);
            const int err_fd = open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(null_fd, STDIN_FILENO);
            dup2(null_fd, STDOUT_FILENO);
            dup2(err_fd, STDERR_FILENO);
            execv(argv[0], argv.data());
            dprintf(err_fd, "cannot run %s: %s\n", argv[0], strerror(errno));
            _exit(127);
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Lines "[   1234.5 us] > «…»" and "[   1234.5 us] < «…»"; CTS edges and notes are left out.
    static std::vector<WireFrame> read_wire(const std::string& path) {
        std::vector<WireFrame> frames;
        std::ifstream file(path);
        for (std::string line; std::getline(file, line);) {
            const size_t end = line.find("] ");
            if (line.empty() || line[0] != '[' || end == std::string::npos || line.size() < end + 4) continue;
            const char direction = line[end + 2];
            if ((direction != '>' && direction != '<') || line[end + 3] != ' ') continue;
            const std::string text = line.substr(end + 4);
            frames.push_back({std::strtod(line.c_str() + 1, nullptr), direction == '>', text, notation_bytes(text)});
        }
        return frames;
    }

    static std::string first_line(const std::string& path) {
        std::ifstream file(path);
        std::string line;
        std::getline(file, line);
        return line;
    }

    std::string emu_, jorvane_;
};

// Progress on a terminal only, overwritten by the figures.
void progress(const char* what, int done, int of) {
    if (isatty(STDERR_FILENO)) std::fprintf(stderr, "\r  %s: run %d of %d ", what, done, of);
}
void progress_done() {
    if (isatty(STDERR_FILENO)) std::fprintf(stderr, "\r%40s\r", "");
}

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", s);
    return text;
}

struct Stats {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double mean() const {
        double sum = 0;
        for (double v : values) sum += v;
        return values.empty() ? 0 : sum / values.size();
    }
    double min() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
    double max() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};

std::vector<const WireFrame*> out_frames(const std::vector<WireFrame>& wire) {
    std::vector<const WireFrame*> out;
    for (const WireFrame& f : wire)
        if (f.out) out.push_back(&f);
    return out;
}

// Confirmation queries a held pass makes: the position queries between one
// plot's own closing query and the next plot's mode query.
double confirmations_per_pass(const std::vector<const WireFrame*>& out, double until_us) {
    Stats queries;
    size_t previous = out.size();
    for (size_t k = 0; k < out.size() && out[k]->at_us < until_us; ++k) {
        if (!out[k]->is("«PR")) continue;
        // Between two plots: mode query, query | confirmations | mode query, query.
        if (previous < out.size() && k - previous >= 5) queries.add(static_cast<double>(k - previous - 5));
        previous = k;
    }
    return queries.mean();
}

// (a) From the record that brings a jittering stick back to rest to the last plot that moves the tool.
void release_to_stop(const Emulator& emu, int runs) {
    const int jitter = 40;
    Stats stop_us, pass_us, queries;
    int moved_after = 0;
    for (int run = 0; run < runs; ++run) {
        // Release times spread over a pass, none on a report tick.
        double release_s = std::stod(seconds(0.4 + run * 0.0061));
        const double past_tick_us = std::fmod(release_s * 1e6, kReportPeriodUs);
        if (past_tick_us < 1 || kReportPeriodUs - past_tick_us < 1) release_s += 0.001;
        const std::string script = "at 0 axis 2 500\nat 0 axis 0 32767\nat " + seconds(release_s) + " axis 0 0\nend at " +
                                   seconds(release_s + 0.25) + "\n";
        const std::vector<WireFrame> wire = emu.run(
            script, {"--rate", "125", "--jitter", std::to_string(jitter), "--seed", std::to_string(run + 1), "--position", "6000,8000,0"});
        // The device reports the release at its first report after the script's time.
        const double record_us = std::ceil(release_s * 1e6 / kReportPeriodUs) * kReportPeriodUs;
        double last_motion = -1;
        std::vector<double> plots;
        for (const WireFrame& f : wire) {
            if (f.moves()) last_motion = f.at_us;
            if (f.out && f.is("«PR") && f.at_us < record_us) plots.push_back(f.at_us);
        }
        if (last_motion < 0 || plots.size() < 3) throw std::runtime_error("the held stick did not jog before the release");
        if (last_motion > record_us) ++moved_after;
        stop_us.add(std::max(0.0, last_motion - record_us));
        pass_us.add((plots.back() - plots[1]) / (plots.size() - 2));
        queries.add(confirmations_per_pass(out_frames(wire), record_us));
        progress("(a) release", run + 1, runs);
    }
    progress_done();
    const double pass_bytes = kPlotPassBytes + kConfirmationBytes * queries.mean();
    const double line_ms = pass_bytes / kLineBytesPerSecond * 1e3;
    std::printf("(a) release to stop: stick reporting at 125 Hz with jitter %d, step about 50, %d runs\n", jitter, runs);
    std::printf("    release record -> last plot that moves the tool: mean %.2f ms, worst %.2f ms\n", stop_us.mean() / 1e3,
                stop_us.max() / 1e3);
    std::printf("    (0 where the last moving plot went out before the release; one followed it in %d of %d runs)\n",
                moved_after, runs);
    std::printf("    one pass's line time: %.2f ms (%.0f bytes: 42 out + 78 in + %.2f confirmation queries of 37)\n", line_ms,
                pass_bytes, queries.mean());
    std::printf("    release to stop over one pass's line time: mean %.3f, worst %.3f\n", stop_us.mean() / 1e3 / line_ms,
                stop_us.max() / 1e3 / line_ms);
    std::printf("    (a held pass took %.2f ms here, the machine's moves included)\n\n", pass_us.mean() / 1e3);
    std::fflush(stdout);
}

// (b) Plot passes per second of a held stick over the line's bound for the bytes of one pass.
void held_stick_rate(const Emulator& emu) {
    std::printf("(b) held stick: plot passes per second over the line's bound (3840 bytes/s / bytes of one pass)\n");
    struct Step {
        int axis2, step;
    };
    for (const Step s : {Step{10, 1}, Step{1000, 100}, Step{5000, 500}}) {
        const std::vector<WireFrame> wire =
            emu.run("at 0 axis 2 " + std::to_string(s.axis2) + "\nat 0 axis 0 32767\nend at 2\n", {"--position", "0,8000,0"});
        std::vector<const WireFrame*> plots;
        for (const WireFrame& f : wire)
            if (f.out && f.is("«PR")) plots.push_back(&f);
        if (plots.size() < 4) throw std::runtime_error("the held stick made fewer than four passes");
        // From the second plot on: the first pass also brought the machine to line mode.
        const double from = plots[1]->at_us, to = plots.back()->at_us;
        const int passes = static_cast<int>(plots.size()) - 2;
        double bytes = 0;
        for (const WireFrame& f : wire)
            if (f.at_us > from && f.at_us <= to) bytes += f.bytes;
        const double per_second = passes / ((to - from) / 1e6);
        const double pass_bytes = bytes / passes;
        const double bound = kLineBytesPerSecond / pass_bytes;
        std::printf("    step %4d: %6.2f passes/s, %.1f bytes a pass, bound %6.2f passes/s, ratio %.3f\n", s.step, per_second,
                    pass_bytes, bound, per_second / bound);
    }
    std::printf("    (the machine drops CTS for its move: at its speed of 400 units/s for each unit of VS, here 10,\n"
                "     larger steps leave the line idle while it moves)\n\n");
    std::fflush(stdout);
}

// (c) From a record's arrival (its script time) to the first byte of the first frame it causes.
void record_latency(const Emulator& emu, int runs) {
    // Idle loop: a button record without an action stops the jog before each measured record.
    std::string script = "at 0 axis 2 1000\nat 0.05 button 0 1\n";
    std::vector<double> measured;
    for (int k = 0; k < runs; ++k) {
        const double base = 0.1 + k * 0.45 + k * 0.0037;
        script += "at " + seconds(base) + " axis 0 32767\n";
        script += "at " + seconds(base + 0.1) + " button 0 0\n";
        script += "at " + seconds(base + 0.25) + " axis 0 0\n";
        script += "at " + seconds(base + 0.3) + " button 0 1\n";
        measured.push_back(base);
        measured.push_back(base + 0.25);
    }
    script += "end at " + seconds(0.1 + runs * 0.46) + "\n";
    const std::vector<WireFrame> idle_wire = emu.run(script, {"--position", "6000,8000,0"});
    Stats idle;
    for (const double at_s : measured) {
        const double at_us = at_s * 1e6;
        const WireFrame* first = nullptr;
        for (const WireFrame& f : idle_wire) {
            if (!f.out) continue;
            if (f.at_us <= at_us && f.at_us > at_us - 30000) throw std::runtime_error("the loop was not idle before a record");
            if (f.at_us > at_us) {
                first = &f;
                break;
            }
        }
        if (!first) throw std::runtime_error("a record caused no frame");
        idle.add(first->first_byte_us() - at_us);
    }

    // Busy loop: a step change while the stick is held waits for the pass under way.
    std::string busy_script = "at 0 axis 2 1000\nat 0 axis 0 32767\n";
    std::vector<double> changes;
    for (int k = 0; k < runs; ++k) {
        const double at = 0.3 + k * 0.2 + k * 0.0113;
        busy_script += "at " + seconds(at) + " axis 2 " + (k % 2 ? "1000" : "2000") + "\n";
        changes.push_back(at);
    }
    busy_script += "end at " + seconds(0.3 + runs * 0.22) + "\n";
    const std::vector<WireFrame> busy_wire = emu.run(busy_script, {"--position", "0,8000,0"});
    const std::vector<const WireFrame*> out = out_frames(busy_wire);
    Stats busy;
    for (int k = 0; k < runs; ++k) {
        const std::string plot = k % 2 ? "«PR␠000100," : "«PR␠000200,";
        size_t at = 0;
        while (at < out.size() && !(out[at]->at_us > changes[k] * 1e6 && out[at]->is(plot.c_str()))) ++at;
        // The pass that plots the new step began with its mode query.
        while (at > 0 && !out[at]->is("«{ESC}MD")) --at;
        if (at == 0 || out[at]->at_us < changes[k] * 1e6) throw std::runtime_error("no pass took up a step change");
        busy.add(out[at]->first_byte_us() - changes[k] * 1e6);
    }
    std::printf("(c) record arrival -> first byte of its first frame on the line\n");
    std::printf("    idle loop, %zu records: mean %.1f us, min %.1f us, max %.1f us\n", idle.values.size(), idle.mean(),
                idle.min(), idle.max());
    std::printf("    (while the loop idles the emulator's clock runs on to the record, so this is the program's own\n"
                "     virtual cost, 1 us a port access, from the read to the first byte's write)\n");
    std::printf("    during a held jog, %d step changes (each waits for the pass under way): mean %.2f ms, min %.2f ms, max %.2f ms\n",
                runs, busy.mean() / 1e3, busy.min() / 1e3, busy.max() / 1e3);
}

}  // namespace

int main(int argc, char** argv) {
    std::string emu = JORVANE_EMU_PATH;
    std::string jorvane = JORVANE_PATH;
    int runs = 10;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if ((arg == "--emu" || arg == "--jorvane" || arg == "--runs") && k + 1 < argc) {
            const std::string value = argv[++k];
            if (arg == "--emu") emu = value;
            if (arg == "--jorvane") jorvane = value;
            if (arg == "--runs") runs = std::max(2, std::atoi(value.c_str()));
        } else {
            std::fprintf(stderr, "usage: jorvane_jog_figures [--emu PATH] [--jorvane PATH] [--runs N]\n");
            return arg == "--help" ? 0 : 2;
        }
    }
    for (const std::string& path : {emu, jorvane})
        if (access(path.c_str(), X_OK) != 0) {
            std::fprintf(stderr, "jorvane_jog_figures: %s is not an executable (%s); build jorvane and jorvane-emu, or name them "
                                 "with --emu and --jorvane\n", path.c_str(), strerror(errno));
            return 2;
        }
    try {
        const Emulator emulator(emu, jorvane);
        std::printf("Jog figures of %s under %s, in virtual time (line: 3840 bytes/s)\n\n", jorvane.c_str(), emu.c_str());
        release_to_stop(emulator, runs);
        held_stick_rate(emulator);
        record_latency(emulator, runs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "jorvane_jog_figures: %s\n", e.what());
        return 1;
    }
    return 0;
}
