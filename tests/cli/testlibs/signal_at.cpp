// The simulated device, logging every call to the file TARVEX_TEST_LOG, one line each:
// "open <product id> <result>", "close", "write <address> <value>", "read <address>",
// "restart <fragment>" (addresses and values in hex). With TARVEX_TEST_SIGNAL=<number> the
// process sends itself that signal while exchange TARVEX_TEST_SIGNAL_AT is under way (1 is
// the first; 0: in the first open, before any exchange), and lets that exchange end only
// after a pause in which the program has certainly seen the signal.
#include "device/vendor_exports.h"
#include "simulated_bus.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

std::string Hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

class SignallingBus {
public:
    SignallingBus()
        : bus_(tarvex::sim::OptionsFromEnvironment()), log_(std::getenv("TARVEX_TEST_LOG")),
          signal_(Number("TARVEX_TEST_SIGNAL", 0)), at_(Number("TARVEX_TEST_SIGNAL_AT", -1)) {}

    tarvex::sim::SimulatedBus& Bus() { return bus_; }

    void Log(const std::string& line) {
        if (log_ == nullptr) {
            return;
        }
        if (FILE* file = std::fopen(log_, "a")) {
            std::fprintf(file, "%s\n", line.c_str());
            std::fclose(file);
        }
    }

    // Counts an exchange, or the first open as exchange 0, and signals at the chosen one.
    void Reached(long exchange) {
        if (signal_ == 0 || exchange != at_ || sent_) {
            return;
        }
        sent_ = true;
        kill(getpid(), signal_);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }

    long exchanges = 0;

private:
    static long Number(const char* name, long fallback) {
        const char* text = std::getenv(name);
        return text != nullptr ? std::strtol(text, nullptr, 10) : fallback;
    }

    tarvex::sim::SimulatedBus bus_;
    const char* log_;
    int signal_;
    long at_;
    bool sent_ = false;
};

SignallingBus& Signalling() {
    // The exports carry no context argument, so the bus can live nowhere else.
    static SignallingBus bus;
    return bus;
}

} // namespace

extern "C" {

TARVEX_VENDOR_API int32_t TARVEX_VENDOR_CALL OpenHidDevice(int32_t productId, int32_t reportLength,
                                                           int32_t answerLength, int32_t* handle) {
    SignallingBus& bus = Signalling();
    bus.Reached(0);
    const int32_t result = bus.Bus().OpenHidDevice(productId, reportLength, answerLength, handle);
    bus.Log("open " + Hex(static_cast<unsigned>(productId)) + " " + std::to_string(result));
    return result;
}

TARVEX_VENDOR_API int32_t TARVEX_VENDOR_CALL CloseHidDevice(int32_t* handle) {
    Signalling().Log("close");
    return Signalling().Bus().CloseHidDevice(handle);
}

TARVEX_VENDOR_API int32_t TARVEX_VENDOR_CALL WriteHidDevice(int32_t* handle, uint8_t* report,
                                                            uint8_t* answer) {
    SignallingBus& bus = Signalling();
    if (report != nullptr) {
        const unsigned address = report[2] * 256u + report[3];
        if (report[1] == 0x81) {
            bus.Log("write " + Hex(address) + " " + Hex(report[4]));
        } else {
            bus.Log("read " + Hex(address));
        }
    }
    const int32_t result = bus.Bus().WriteHidDevice(handle, report, answer);
    bus.Reached(++bus.exchanges);
    return result;
}

TARVEX_VENDOR_API int32_t TARVEX_VENDOR_CALL RestartHidDevice(const char* fragment) {
    Signalling().Log(std::string("restart ") + (fragment != nullptr ? fragment : ""));
    return Signalling().Bus().RestartHidDevice(fragment);
}
}
