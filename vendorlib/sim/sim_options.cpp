/*
 * Turns the TARVEX_SIM_ variables into the options the simulated bus starts with. Small parsers
 * each take one variable's text and return nothing when it is malformed; ParseOptions then picks
 * the fallback, so a bad value is never reported. Variables are handled independently, and one
 * that is not set leaves its default alone. The lookup is passed in, so the parsing also works on
 * text from elsewhere than the process environment.
 */
#include "sim_options.h"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <utility>

namespace tarvex::sim {
namespace {

// The whole text must be a decimal number within [0, max]; no sign, no spaces.
std::optional<int64_t> ParseNumber(std::string_view text, int64_t max) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars accepts a minus sign, so "-0" would pass as 0 without the check of the first
    // character. It also stops quietly at the first non-digit: "12x" gives 12 with ptr short of
    // end.
    if (text.empty() || text.front() == '-' || ec != std::errc{} || ptr != end || value > max) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::array<bool, 2>> ParseDevices(std::string_view text) {
    if (text == "1") {
        return std::array{true, false};
    }
    if (text == "2") {
        return std::array{false, true};
    }
    if (text == "1,2") {
        return std::array{true, true};
    }
    if (text == "none") {
        return std::array{false, false};
    }
    return std::nullopt;
}

std::optional<Levels> ParseLevels(std::string_view text) {
    Levels levels{};
    for (std::size_t channel = 0; channel < ChannelCount; ++channel) {
        const std::size_t comma = text.find(',');
        const bool last = channel + 1 == ChannelCount;
        // A comma must follow each level but the last, so too few values fail at the missing comma
        // and too many at the extra one.
        if ((comma == std::string_view::npos) != last) {
            return std::nullopt;
        }
        const auto level = ParseNumber(text.substr(0, comma), 255);
        if (!level) {
            return std::nullopt;
        }
        levels[channel] = static_cast<uint8_t>(*level);
        text.remove_prefix(last ? text.size() : comma + 1);
    }
    return levels;
}

std::optional<Fault> ParseFault(std::string_view text) {
    static constexpr std::pair<std::string_view, FaultKind> Kinds[] = {
        {"wrong-address", FaultKind::WrongAddress},
        {"wrong-command", FaultKind::WrongCommand},
        {"stale", FaultKind::Stale},
        {"short", FaultKind::Short},
        {"unstored", FaultKind::Unstored},
        {"timeout", FaultKind::Timeout},
    };
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const auto every = ParseNumber(text.substr(colon + 1), std::numeric_limits<int32_t>::max());
    // 0 is refused because the number also serves as the first faulty exchange, counted from 1:
    // "stale:3" hits exchanges 3, 6, 9 and so on.
    if (!every || *every == 0) {
        return std::nullopt;
    }
    for (const auto& [name, kind] : Kinds) {
        if (name == text.substr(0, colon)) {
            return Fault{kind, *every, *every};
        }
    }
    return std::nullopt;
}

} // namespace

Options ParseOptions(const EnvironmentLookup& lookup) {
    Options options;
    if (const char* text = lookup("TARVEX_SIM_DEVICES")) {
        options.present = ParseDevices(text).value_or(options.present);
    }
    if (const char* text = lookup("TARVEX_SIM_DIR")) {
        options.dir = text;
    }
    if (const char* text = lookup("TARVEX_SIM_LATENCY_US")) {
        const auto latency = ParseNumber(text, std::numeric_limits<int32_t>::max());
        // Malformed text gives no latency at all, not the default.
        options.latency = std::chrono::microseconds(latency.value_or(0));
    }
    if (const char* text = lookup("TARVEX_SIM_LEVELS");
        text && std::string_view(text) != "moving") {
        // Malformed text clears the levels, while "moving" leaves the default in place.
        options.levels = ParseLevels(text);
    }
    if (const char* text = lookup("TARVEX_SIM_FAULT")) {
        options.fault = ParseFault(text).value_or(options.fault);
    }
    return options;
}

Options OptionsFromEnvironment() {
    return ParseOptions([](const char* name) { return std::getenv(name); });
}

} // namespace tarvex::sim
