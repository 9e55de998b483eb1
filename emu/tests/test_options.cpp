// The command line: faults as the machine takes them, and refusals that say why.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "Options.h"

namespace {

using Kind = sim::Fault::Kind;

// One fault text and the fields it must parse to. A field that the text leaves out is expected at
// its default, 0 for byte and '?' for value.
struct FaultCase {
    const char* name;
    std::string text;
    Kind kind;
    int index, byte;
    unsigned char value;
};
std::ostream& operator<<(std::ostream& os, const FaultCase& c) { return os << c.name; }

class FaultOption : public ::testing::TestWithParam<FaultCase> {};

// What the parts after the index mean depends on the kind: in corrupt@1:5:'7' they are byte 5 and
// value '7', in missing@3:9 the one part is the byte, but in extra@2:65 it is the value, 65 being
// 'A'.
TEST_P(FaultOption, Parses) {
    const FaultCase& c = GetParam();
    const sim::Fault fault = emu::parse_fault(c.text);
    EXPECT_EQ(fault.kind, c.kind);
    EXPECT_EQ(fault.index, c.index);
    EXPECT_EQ(fault.byte, c.byte);
    EXPECT_EQ(fault.value, c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FaultOption,
    ::testing::Values(FaultCase{"Silent", "silent@4", Kind::Silent, 4, 0, '?'},
                      FaultCase{"CtsLow", "cts-low@0", Kind::CtsStuckLow, 0, 0, '?'},
                      FaultCase{"CtsHigh", "cts-high@12", Kind::CtsStuckHigh, 12, 0, '?'},
                      FaultCase{"CorruptWithACharacter", "corrupt@1:5:'7'", Kind::CorruptReply, 1, 5, '7'},
                      FaultCase{"CorruptWithHex", "corrupt@0:0:0x1B", Kind::CorruptReply, 0, 0, 0x1B},
                      FaultCase{"ExtraDefault", "extra@2", Kind::ExtraReplyByte, 2, 0, '?'},
                      FaultCase{"ExtraWithValue", "extra@2:65", Kind::ExtraReplyByte, 2, 0, 'A'},
                      FaultCase{"Missing", "missing@3:9", Kind::MissingReplyByte, 3, 9, '?'},
                      FaultCase{"Noise", "noise@0:20:'#'", Kind::Noise, 0, 20, '#'}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FaultOption, MalformedFaultsAreRefused) {
    // In turn: no index, an empty one, one that is no number, a missing value, a value above 255,
    // an unknown kind, and noise without its byte and value.
    for (const char* text : {"silent", "silent@", "silent@x", "corrupt@1:2", "corrupt@1:2:300", "melt@1", "noise@1"})
        EXPECT_THROW(emu::parse_fault(text), emu::UsageError) << text;
}

emu::Options parse(std::vector<std::string> args) {
    args.insert(args.begin(), "jorvane-emu");
    // argv needs writable characters, which the by-value list provides. The pointers are collected
    // after the insert above, because inserting may move the strings.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    return emu::parse_options(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, ProgramAndItsArgumentsFollowTheDashes) {
    const emu::Options o = parse({"--axes", "2", "--time-limit", "2.5", "--", "/bin/prog", "--axes"});
    EXPECT_EQ(o.device.axes, 2);
    // The option counts seconds and takes a fraction: 2.5 s is 2500 ms.
    EXPECT_EQ(o.time_limit, 2500 * sim::kMilli);
    EXPECT_EQ(o.program, "/bin/prog");
    // The second --axes stands after the program, so it is handed on as text and leaves the 2
    // checked above alone.
    EXPECT_EQ(o.program_args, std::vector<std::string>{"--axes"});
}

TEST(CommandLine, RefusalsSayWhy) {
    auto message = [](std::vector<std::string> args) {
        try {
            parse(std::move(args));
        } catch (const emu::UsageError& error) {
            return std::string(error.what());
        }
        // Reached when parsing did not throw. The word matches none of the expected texts, so a
        // missing refusal shows up in the comparison.
        return std::string("accepted");
    };
    EXPECT_EQ(message({"--axes", "300"}), "--axes must be a whole number from 0 to 255, not \"300\"");
    EXPECT_EQ(message({"--script"}), "--script needs a value");
    EXPECT_EQ(message({"--bogus"}), "unknown option \"--bogus\"");
    EXPECT_EQ(message({"--script", "a", "--keyboard"}), "--script and --keyboard exclude each other");
    EXPECT_NE(message({"--jitter", "5"}).find("--jitter needs --rate"), std::string::npos);
}

}  // namespace
