// Runs jorvane-emu on a real jorvane binary with a joystick script and
// options, and gives back what an end-to-end test judges: the exit status,
// the program's console text, the wire log and the emulator's summary.
#pragma once
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace e2e {

// One jorvane binary to run; an empty path means it was not built here.
struct Binary {
    std::string name;
    std::string path;
};
inline std::ostream& operator<<(std::ostream& os, const Binary& b) { return os << b.name; }
// The native binary of this build and the i386 one named by JORVANE_I386_BINARY.
std::vector<Binary> jorvane_binaries();

struct EmuRun {
    int status = -1;         // jorvane-emu's exit status: the program's own when it exited
    bool timed_out = false;  // the run took longer than its real-time limit and was stopped
    std::string console;     // everything the program wrote to standard output
    std::vector<std::string> wire;  // the wire log, one entry a line
    std::vector<double> wire_at_us;  // the virtual time of each wire line, in microseconds
    std::string summary;     // jorvane-emu's standard error: its summary and any error line

    // Frames sent, in frame notation: «OC;{CR}{SUB}».
    std::vector<std::string> frames_out() const;
    // "> «…»" and "< «…»" lines only, in order.
    std::vector<std::string> frames() const;
    // The virtual time of the first wire line that begins with `prefix`, or -1.
    double first_at_us(const std::string& prefix) const;
    // A line of the summary by its name ("port accesses"): the text after it, or "" if absent.
    std::string summary_field(const std::string& name) const;
    // The console cut at line ends; a carriage return stays part of its line.
    std::vector<std::string> console_lines() const;
};

// Runs `jorvane-emu [options] --script S --console C --wire-log W -- binary [program_args]`,
// with `script` as the text of S.
EmuRun run_emulated(const std::string& binary, const std::string& script, const std::vector<std::string>& options = {},
                    int real_seconds_limit = 120, const std::vector<std::string>& program_args = {});

// A test run on each binary in turn; a binary that was not built is skipped.
class EmulatedJorvane : public ::testing::TestWithParam<Binary> {
protected:
    void SetUp() override;
    EmuRun run(const std::string& script, const std::vector<std::string>& options = {}) {
        return run_emulated(GetParam().path, script, options);
    }
};

// Test-name suffix for a binary row: "native", "i386".
inline std::string binary_name(const ::testing::TestParamInfo<Binary>& info) { return info.param.name; }

}  // namespace e2e

// Runs every TEST_P of `suite` (a subclass of e2e::EmulatedJorvane) once per binary.
#define E2E_FOR_EACH_BINARY(suite) \
    INSTANTIATE_TEST_SUITE_P(Binaries, suite, ::testing::ValuesIn(e2e::jorvane_binaries()), e2e::binary_name)
