// A vendor library that records every call with its arguments and answers from a script,
// for checking the exact bytes the program sends.
#pragma once

#include "device/modDevice.h"
#include "device/vendor_api.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace tarvex::fakes {

struct VendorCall {
    std::string name;
    int32_t productId = 0;
    int32_t reportLength = 0;
    int32_t answerLength = 0;
    const int32_t* handle = nullptr;
    CommandReport report{};
    std::string fragment;
};

class RecordingVendor final : public VendorApi {
public:
    std::vector<VendorCall> calls;

    int32_t openResult = 0;
    int32_t openedHandle = 7;
    int32_t closeResult = 0;
    // Results of the next WriteHidDevice calls, in order; 0 once they run out.
    std::deque<int32_t> writeResults;
    // Fills the answer of an exchange; by default the device's echo of the report.
    std::function<void(const CommandReport& report, uint8_t* answer)> answer = Echo;

    // What the device answers a command report with, reads with value 0: report id, command,
    // address and (writes) value echoed.
    static void Echo(const CommandReport& report, uint8_t* answer) {
        std::copy(report.begin(), report.end(), answer);
    }

    int32_t OpenHidDevice(int32_t productId, int32_t reportLength, int32_t answerLength,
                          int32_t* handle) override {
        calls.push_back({"OpenHidDevice", productId, reportLength, answerLength, handle, {}, {}});
        if (openResult == 0) {
            *handle = openedHandle;
        }
        return openResult;
    }

    int32_t CloseHidDevice(int32_t* handle) override {
        calls.push_back({"CloseHidDevice", 0, 0, 0, handle, {}, {}});
        return closeResult;
    }

    int32_t WriteHidDevice(int32_t* handle, uint8_t* report, uint8_t* answerBuffer) override {
        VendorCall call{"WriteHidDevice", 0, 0, 0, handle, {}, {}};
        std::copy(report, report + call.report.size(), call.report.begin());
        calls.push_back(call);
        if (answer) {
            answer(call.report, answerBuffer);
        }
        if (writeResults.empty()) {
            return 0;
        }
        const int32_t result = writeResults.front();
        writeResults.pop_front();
        return result;
    }

    int32_t RestartHidDevice(const char* fragment) override {
        calls.push_back({"RestartHidDevice", 0, 0, 0, nullptr, {}, fragment});
        return 0;
    }

    std::vector<CommandReport> reports() const {
        std::vector<CommandReport> sent;
        for (const auto& call : calls) {
            if (call.name == "WriteHidDevice") {
                sent.push_back(call.report);
            }
        }
        return sent;
    }
};

} // namespace tarvex::fakes
