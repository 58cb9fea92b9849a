// The device's reports as both sides of the vendor library see them: the two commands, the
// level addresses, and which answer is the answer to a command report.
#pragma once

#include <cstdint>

namespace tarvex {

// Command and answer reports alike: report id 1, then five bytes.
inline constexpr int32_t ReportLength = 6;
inline constexpr uint8_t ReportId = 1;
inline constexpr uint8_t WriteByteCommand = 0x81;
inline constexpr uint8_t ReadByteCommand = 0x82;
// Read: live levels of channels 1..3; write: 0 takes the device into use, 1 hands it back.
inline constexpr int32_t LevelsAddressLow = 0x2000;
// Read: live levels of channels 4..6.
inline constexpr int32_t LevelsAddressHigh = 0x2001;

// Whether a report read at address carries levels in its answer bytes 2 to 4.
constexpr bool IsLevelRead(uint8_t command, int32_t address) {
    return command == ReadByteCommand &&
           (address == LevelsAddressLow || address == LevelsAddressHigh);
}

// Whether answer (6 bytes) is the device's answer to report (6 bytes): the report id and the
// command echoed; for anything but a level read the address in bytes 2 and 3; for a write the
// value in byte 4. An answer to an earlier exchange, or one cut short, fails it.
constexpr bool AnswersReport(const uint8_t* report, const uint8_t* answer) {
    if (answer[0] != report[0] || answer[1] != report[1]) {
        return false;
    }
    if (IsLevelRead(report[1], report[2] * 256 + report[3])) {
        return true;
    }
    if (answer[2] != report[2] || answer[3] != report[3]) {
        return false;
    }
    return report[1] != WriteByteCommand || answer[4] == report[4];
}

} // namespace tarvex
