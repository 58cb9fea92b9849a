/*
 * Checks how text settings become the simulator's Options, and that text which does not fit falls
 * back to the default. The table and the combined test hand a map to ParseOptions through Parse
 * and so leave the process environment alone; the last test sets real variables and goes through
 * OptionsFromEnvironment. Expected values start from a default Options with single members
 * changed, and ExpectOptions compares both sides member by member.
 */
#include "environment.h"
#include "sim_options.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tarvex::sim {
namespace {

using Environment = std::map<std::string, std::string>;

// A name missing from the map gives null, while one set to "" gives an empty string, so unset and
// empty variables stay two different inputs. The returned pointer belongs to the map, which
// outlives the call.
Options Parse(const Environment& environment) {
    return ParseOptions([&](const char* name) -> const char* {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    });
}

// One check for each member, so that a failure shows which one differs. A member added to Options
// goes uncompared until it gets a line here.
void ExpectOptions(const Options& actual, const Options& expected) {
    EXPECT_EQ(actual.present, expected.present);
    EXPECT_EQ(actual.dir, expected.dir);
    EXPECT_EQ(actual.latency, expected.latency);
    EXPECT_EQ(actual.levels, expected.levels);
    EXPECT_EQ(actual.fault, expected.fault);
}

struct OptionsCase {
    Environment environment;
    Options expected;
};

// Index 0 stands for device "1" and index 1 for device "2": the text "2" is expected as {false,
// true}.
Options With(std::array<bool, 2> present) {
    Options options;
    options.present = present;
    return options;
}

Options WithLatency(int64_t microseconds) {
    Options options;
    options.latency = std::chrono::microseconds(microseconds);
    return options;
}

Options WithLevels(Levels levels) {
    Options options;
    options.levels = levels;
    return options;
}

Options WithDir(const char* dir) {
    Options options;
    options.dir = dir;
    return options;
}

// The single number in the text fills both counts: "short:3" is expected as {Short, 3, 3}.
Options WithFault(FaultKind kind, int64_t every) {
    Options options;
    options.fault = {kind, every, every};
    return options;
}

// Values must match whole: a leading space, a trailing comma, a sign, a unit or other letter case
// brings the default back. Levels are exactly six numbers from 0 to 255, so 256 is refused.
// 99999999999 would fit in int64_t; its refusal shows a lower limit on the latency.
TEST(SimOptionsTest, ValuesParseAndAnythingElseFallsBackToTheDefault) {
    const Options defaults;
    const std::vector<OptionsCase> cases = {
        {{}, defaults},
        {{{"TARVEX_SIM_DEVICES", "1"}}, With({true, false})},
        {{{"TARVEX_SIM_DEVICES", "2"}}, With({false, true})},
        {{{"TARVEX_SIM_DEVICES", "1,2"}}, With({true, true})},
        {{{"TARVEX_SIM_DEVICES", "none"}}, With({false, false})},
        {{{"TARVEX_SIM_DEVICES", ""}}, defaults},
        {{{"TARVEX_SIM_DEVICES", "3"}}, defaults},
        {{{"TARVEX_SIM_DEVICES", "1,2,"}}, defaults},
        {{{"TARVEX_SIM_DEVICES", " 2"}}, defaults},
        {{{"TARVEX_SIM_DEVICES", "NONE"}}, defaults},
        {{{"TARVEX_SIM_DIR", "/var/tmp/sim"}}, WithDir("/var/tmp/sim")},
        {{{"TARVEX_SIM_DIR", ""}}, defaults},
        {{{"TARVEX_SIM_LATENCY_US", "1000"}}, WithLatency(1000)},
        {{{"TARVEX_SIM_LATENCY_US", "0"}}, defaults},
        {{{"TARVEX_SIM_LATENCY_US", "-5"}}, defaults},
        {{{"TARVEX_SIM_LATENCY_US", "+5"}}, defaults},
        {{{"TARVEX_SIM_LATENCY_US", "12us"}}, defaults},
        {{{"TARVEX_SIM_LATENCY_US", ""}}, defaults},
        {{{"TARVEX_SIM_LATENCY_US", "99999999999"}}, defaults},
        {{{"TARVEX_SIM_LEVELS", "moving"}}, defaults},
        {{{"TARVEX_SIM_LEVELS", "0,1,2,253,254,255"}}, WithLevels({0, 1, 2, 253, 254, 255})},
        {{{"TARVEX_SIM_LEVELS", "1,2,3,4,5"}}, defaults},
        {{{"TARVEX_SIM_LEVELS", "1,2,3,4,5,6,7"}}, defaults},
        {{{"TARVEX_SIM_LEVELS", "1,2,3,4,5,256"}}, defaults},
        {{{"TARVEX_SIM_LEVELS", "1,,3,4,5,6"}}, defaults},
        {{{"TARVEX_SIM_LEVELS", "1,2,3,4,5,6,"}}, defaults},
        {{{"TARVEX_SIM_LEVELS", "1, 2,3,4,5,6"}}, defaults},
        {{{"TARVEX_SIM_LEVELS", "-1,2,3,4,5,6"}}, defaults},
        {{{"TARVEX_SIM_LEVELS", ""}}, defaults},
        {{{"TARVEX_SIM_FAULT", "wrong-address:7"}}, WithFault(FaultKind::WrongAddress, 7)},
        {{{"TARVEX_SIM_FAULT", "wrong-command:1"}}, WithFault(FaultKind::WrongCommand, 1)},
        {{{"TARVEX_SIM_FAULT", "stale:100"}}, WithFault(FaultKind::Stale, 100)},
        {{{"TARVEX_SIM_FAULT", "short:3"}}, WithFault(FaultKind::Short, 3)},
        {{{"TARVEX_SIM_FAULT", "unstored:20"}}, WithFault(FaultKind::Unstored, 20)},
        {{{"TARVEX_SIM_FAULT", "timeout:50"}}, WithFault(FaultKind::Timeout, 50)},
        {{{"TARVEX_SIM_FAULT", "stale:0"}}, defaults},
        {{{"TARVEX_SIM_FAULT", "stale"}}, defaults},
        {{{"TARVEX_SIM_FAULT", "stale:"}}, defaults},
        {{{"TARVEX_SIM_FAULT", "Stale:5"}}, defaults},
        {{{"TARVEX_SIM_FAULT", "late:5"}}, defaults},
        {{{"TARVEX_SIM_FAULT", "stale:-5"}}, defaults},
    };
    for (const auto& [environment, expected] : cases) {
        // Each case sets one variable at most, so the first entry names it; the empty map has no
        // first entry to read.
        SCOPED_TRACE(environment.empty()
                         ? "(empty)"
                         : environment.begin()->first + "=" + environment.begin()->second);
        ExpectOptions(Parse(environment), expected);
    }
}

TEST(SimOptionsTest, OptionsAreIndependentOfEachOther) {
    Options expected = With({false, true});
    expected.dir = "sim-memory";
    expected.latency = std::chrono::microseconds(250);
    expected.levels = Levels{9, 8, 7, 6, 5, 4};
    ExpectOptions(Parse({{"TARVEX_SIM_DEVICES", "2"},
                         {"TARVEX_SIM_DIR", "sim-memory"},
                         {"TARVEX_SIM_LATENCY_US", "250"},
                         {"TARVEX_SIM_LEVELS", "9,8,7,6,5,4"}}),
                  expected);
}

TEST(SimOptionsTest, OptionsComeFromTheProcessEnvironment) {
    test::SetEnvironment("TARVEX_SIM_DEVICES", "none");
    test::SetEnvironment("TARVEX_SIM_DIR", "elsewhere");
    test::SetEnvironment("TARVEX_SIM_LATENCY_US", "7");
    test::SetEnvironment("TARVEX_SIM_LEVELS", "0,0,0,0,0,1");
    // Read before the variables are reset below; options is a value of its own, so the reset
    // cannot change what is compared.
    const Options options = OptionsFromEnvironment();
    for (const char* name :
         {"TARVEX_SIM_DEVICES", "TARVEX_SIM_DIR", "TARVEX_SIM_LATENCY_US", "TARVEX_SIM_LEVELS"}) {
        test::SetEnvironment(name, nullptr);
    }
    // No fault is set here, yet ExpectOptions compares it too, so the program has to be started
    // without TARVEX_SIM_FAULT.
    Options expected = With({false, false});
    expected.dir = "elsewhere";
    expected.latency = std::chrono::microseconds(7);
    expected.levels = Levels{0, 0, 0, 0, 0, 1};
    ExpectOptions(options, expected);
}

} // namespace
} // namespace tarvex::sim
