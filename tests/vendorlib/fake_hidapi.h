// A test double of the hidapi calls the real-device library makes, linked in place of
// hidapi: interfaces declared as data, every write and read recorded. hidapi's calls carry
// no context, so its state is the one object FakeHidapi() returns; each test resets it.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvex::fakes {

using Report = std::vector<uint8_t>;

// One HID interface (one hidraw node) of a plugged-in device.
struct FakeInterface {
    unsigned short vendorId = 0x04B4;
    unsigned short productId = 0x6148;
    unsigned short usagePage = 0xFF00;
    // False: the node is there but this user may not open it.
    bool openable = true;
    // False: unplugged. No longer listed, and every write and read on an open node fails.
    bool plugged = true;
    // What hid_write returns instead of the length written (Windows counts the padding up to
    // the device's longest output report); below that length, the device answers nothing.
    std::optional<int> writeResult;
    // hid_read_timeout fails (-1) instead of reading.
    bool readFails = false;
    // The input reports the device sends after a report is written to it.
    std::function<std::vector<Report>(const Report& written)> reply;

    // Input reports not yet read, oldest first.
    std::deque<Report> input;
    // Input reports the device sends later, oldest first: a read that finds `input` empty and
    // may wait gets the next one arrivalMs into its wait; given less time than that, it waits
    // its time out and gets nothing. A read that may not wait never sees them.
    std::deque<Report> arriving;
    int arrivalMs = 0;
    std::vector<Report> written;
    // The timeout of every hid_read_timeout, in milliseconds.
    std::vector<int> readTimeouts;
};

struct FakeHidapiState {
    // In the order hid_enumerate lists them.
    std::vector<FakeInterface> interfaces;
    // The vendor and product id of every hid_enumerate.
    std::vector<std::pair<unsigned short, unsigned short>> enumerations;
    bool initFails = false;
    int initCalls = 0;
    int exitCalls = 0;
    // Opened and not yet closed, and listed and not yet freed.
    int openDevices = 0;
    int liveEnumerations = 0;
};

// Reset to a machine without devices by assigning a fresh state.
FakeHidapiState& FakeHidapi();

// The file that stands for an interface's device node, the path hid_enumerate lists for it: a
// real file, so that the library's hold of the node works on it as on a device. In a folder
// of the test program's own, which goes at its end.
std::filesystem::path NodeOf(std::size_t interface);

} // namespace tarvex::fakes
