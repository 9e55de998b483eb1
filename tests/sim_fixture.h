// One fixture for every test that talks to the simulated machine: a fresh
// bench on the seam, the driver's fault latch cleared, and the wire log.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CNC.h"
#include "SimBus.h"
#include "UART.h"

// A machine that starts in `mode` at X, Y, Z.
inline sim::MachineConfig in_mode(int mode, int x = 0, int y = 0, int z = 0) {
    sim::MachineConfig config;
    config.mode = mode;
    config.x = x;
    config.y = y;
    config.z = z;
    return config;
}

class SimulatedMachine : public ::testing::Test {
protected:
    void SetUp() override { start(); }
    void TearDown() override { sim::SimBus::install(nullptr); }

    // A new bench with these options; the test then brings the link up itself.
    void start(sim::SimBus::Options options = {}) {
        bus_ = std::make_unique<sim::SimBus>(options);
        sim::SimBus::install(bus_.get());
        UART_Clear_Fault();
        UART_Set_Strict_Replies(false);  // the programs turn them on; a test that wants them says so
    }
    // A new bench and `Initialisation(1016)`, with the log cleared after it.
    void start_linked(sim::SimBus::Options options = {}) {
        start(options);
        ASSERT_EQ(Initialisation(CNC_PORT), 0);
        bus_->log().clear();
        bus_->clear_accesses();
    }
    void start_linked(const sim::MachineConfig& config) {
        sim::SimBus::Options options;
        options.machine = config;
        start_linked(options);
    }

    sim::SimBus& bus() { return *bus_; }
    sim::Machine& machine() { return bus_->machine(); }
    sim::WireLog& log() { return bus_->log(); }
    std::vector<std::string> wire() const { return bus_->log().frames(); }
    std::vector<std::string> sent() const { return bus_->log().frames_out(); }
    // Lets the machine finish whatever it is doing.
    void settle(sim::Nanos for_ns = 5 * sim::kSecond) { bus_->clock().advance_by(for_ns); }

    std::unique_ptr<sim::SimBus> bus_;
};

// Frame notation for a frame given as raw bytes, for building expectations.
inline std::string frame(const std::string& bytes) { return sim::WireLog::notation(bytes); }
