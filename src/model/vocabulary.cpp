#include "model/vocabulary.h"

namespace tarvex {

namespace {

constexpr std::string_view Disabled = "Disabled";
constexpr std::string_view Seconds = " sec";

constexpr bool StepsInCodeOrder() {
    for (std::size_t k = 0; k < StepsChoices.size(); ++k) {
        if (StepsChoices[k].code != k + 1) {
            return false;
        }
    }
    return true;
}
static_assert(StepsInCodeOrder(), "the steps choices are indexed by their code less one");

std::string TenthsWithPoint(uint8_t tenths) {
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

} // namespace

std::string CodeText(uint8_t code) {
    return std::string(CodePrefix) + std::to_string(code);
}

std::string PowerOnDelayText(uint8_t seconds) {
    return seconds == 0 ? std::string(Disabled) : std::to_string(seconds) + std::string(Seconds);
}

std::string PeriodicIntervalText(uint8_t tenths) {
    return PeriodicIntervalText(tenths, TenthsWithPoint);
}

std::string PeriodicIntervalText(uint8_t tenths, std::string (*seconds)(uint8_t tenths)) {
    return tenths == 0 ? std::string(Disabled) : seconds(tenths) + std::string(Seconds);
}

} // namespace tarvex
