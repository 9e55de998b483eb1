// How close the simulated link comes to the line rate: figures in virtual
// time, reported as counters beside the real time the framework measures.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "CNC.h"
#include "CNC_MOVE.h"
#include "SimBus.h"
#include "UART.h"
#include "quiet_console.h"

namespace {

// 38400 baud at 10 bit times a character (8N1).
constexpr double kLineBytesPerSecond = 3840.0;

// A bench in HPGL line mode with the link up; stdout (a line end per frame)
// goes to /dev/null for the run.
class LinkedBench {
public:
    LinkedBench() {
        sim::SimBus::Options options;
        options.machine.mode = 2;
        options.machine.x = 6000;
        options.machine.y = 8000;
        bus_ = std::make_unique<sim::SimBus>(options);
        sim::SimBus::install(bus_.get());
        UART_Clear_Fault();
        Initialisation(CNC_PORT);
    }
    ~LinkedBench() { sim::SimBus::install(nullptr); }
    sim::SimBus& bus() { return *bus_; }
    double seconds() const { return static_cast<double>(bus_->clock().now()) / sim::kSecond; }
    // Bytes that crossed the line either way, from the wire log.
    double wire_bytes() const {
        double bytes = 0;
        for (const auto& entry : bus_->log().entries())
            if (entry.kind == sim::WireLog::Kind::Out || entry.kind == sim::WireLog::Kind::In) bytes += entry.bytes.size();
        return bytes;
    }

private:
    std::unique_ptr<sim::SimBus> bus_;
    QuietConsole quiet_;
};

// A burst of position queries: 5 bytes out, 32 in, each.
void BM_PositionQueryBurst(benchmark::State& state) {
    LinkedBench bench;
    int x = 0, y = 0, z = 0;
    int64_t queries = 0;
    const double start = bench.seconds();
    for (auto _ : state) {
        CNC_OUTPUT_COMMANDED_POSITION(CNC_PORT, &x, &y, &z);
        ++queries;
    }
    const double elapsed = bench.seconds() - start;
    state.counters["queries"] = static_cast<double>(queries);
    state.counters["virtual_s_per_query"] = elapsed / queries;
    state.counters["line_rate_ratio"] = bench.wire_bytes() / elapsed / kLineBytesPerSecond;
    state.counters["link_fault"] = UART_Link_Fault();
}
BENCHMARK(BM_PositionQueryBurst)->Iterations(2000);

// One relative plot in HPGL line mode: mode query, position query, the plot,
// mode query, position query: 42 bytes out and 78 in.
void BM_PlotRelative(benchmark::State& state) {
    LinkedBench bench;
    int x = 0, y = 0, z = 0;
    const int step = static_cast<int>(state.range(0));
    int64_t calls = 0;
    int direction = 1;
    const double start = bench.seconds();
    for (auto _ : state) {
        CNC_PLOT_RELATIVE(CNC_PORT, &x, &y, &z, direction * step, 0);
        direction = -direction;
        ++calls;
    }
    const double per_call = (bench.seconds() - start) / calls;
    const double line_alone = (42 + 78) / kLineBytesPerSecond;
    state.counters["virtual_ms_per_call"] = per_call * 1000;
    state.counters["line_ms_per_call"] = line_alone * 1000;
    state.counters["time_over_line_ratio"] = per_call / line_alone;
    state.counters["link_fault"] = UART_Link_Fault();
}
BENCHMARK(BM_PlotRelative)->Arg(0)->Arg(100)->Iterations(500);

}  // namespace
