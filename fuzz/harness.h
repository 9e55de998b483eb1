// What the fuzz targets share: a reader that turns the fuzzer's bytes into
// values, the port seam over the simulated bench with a watch on every port
// access, and the check that ends a run with a report the fuzzer keeps.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "SimBus.h"

namespace fuzz {

// Reads values off the input; past its end every value is 0.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t u16() {
        const uint16_t low = byte();
        return static_cast<uint16_t>(low | byte() << 8);
    }
    int16_t i16() { return static_cast<int16_t>(u16()); }
    int32_t i32() {
        uint32_t value = 0;
        for (int k = 0; k < 4; ++k) value |= static_cast<uint32_t>(byte()) << (8 * k);
        return static_cast<int32_t>(value);
    }
    // What is left, for a script that runs to the end of the input.
    const uint8_t* rest() const { return data_ + (at_ < size_ ? at_ : size_); }
    size_t rest_size() const { return at_ < size_ ? size_ - at_ : 0; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Limits on one run, held by the port seam: a wait that never ends shows up
// as port accesses or virtual time piling up without the far end taking a frame.
struct Limits {
    uint64_t accesses_per_frame = 0;
    sim::Nanos time_per_frame = 0;
    uint64_t accesses = 0;  // for the whole run
};

// The bench the seam watches for one run; `frames_taken` counts the frames
// the far end has taken so far.
struct Watch {
    sim::SimBus* bus = nullptr;
    int (*frames_taken)(const void* far_end) = nullptr;
    const void* far_end = nullptr;
    Limits limits;
};
void watch(Watch* run);  // nullptr when the run is over

// What the run was doing, printed with any report.
void set_context(std::string text);

// Prints the broken property, the run's context and the end of the wire log
// to stderr, then aborts so that the fuzzer keeps the input.
[[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// With FUZZ_TRACE set in the environment, writes the run's context, its
// whole wire log and the link's fault to stderr: how to read a saved input.
void trace_run();

// The console texts of the code under test go to /dev/null.
void silence_stdout();

}  // namespace fuzz

#define FUZZ_CHECK(condition, ...)                   \
    do {                                             \
        if (!(condition)) ::fuzz::fail(__VA_ARGS__); \
    } while (0)
