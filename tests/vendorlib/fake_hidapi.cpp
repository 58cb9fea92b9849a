/*
 * Answers hidapi's calls from plain data in one process-wide state. An interface's index there
 * identifies it throughout: it names the node file, whose path hid_enumerate lists and
 * hid_open_path matches back to the index kept in the handle. A write passes through the
 * interface's reply callback into its input queue, and reads take from the front of that queue.
 * Nothing here locks, so calls and changes to the state must not overlap across threads.
 */
#include "fake_hidapi.h"

#include <hidapi.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <thread>

struct hid_device_ {
    // An index rather than a pointer, so an open handle survives reallocation of the interfaces
    // vector.
    std::size_t interface = 0;
};

namespace tarvex::fakes {

FakeHidapiState& FakeHidapi() {
    // Built on first use. A reset assigns into this same object, so references to the state itself
    // stay valid.
    static FakeHidapiState state;
    return state;
}

namespace {

class NodeFolder {
public:
    NodeFolder() {
        std::random_device entropy;
        // create_directory returns false when the name is already taken, so another number is
        // drawn; other failures throw.
        do {
            path_ = std::filesystem::temp_directory_path() /
                    ("tarvex-fake-nodes-" + std::to_string(entropy()));
        } while (!std::filesystem::create_directory(path_));
    }
    ~NodeFolder() {
        // The overload with an error code does not throw, which would end the program from a
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy's destructor would remove the folder while the other object still uses it.
    NodeFolder(const NodeFolder&) = delete;
    NodeFolder& operator=(const NodeFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace

std::filesystem::path NodeOf(std::size_t interface) {
    static const NodeFolder folder;
    const std::filesystem::path node = folder.path() / ("hidraw" + std::to_string(interface));
    // The file outlives a reset of the state, so index 0 gives the same hidraw0 path in every test
    // of a run.
    if (!std::filesystem::exists(node)) {
        std::ofstream{node};
    }
    return node;
}

} // namespace tarvex::fakes

namespace {

using tarvex::fakes::FakeHidapi;
using tarvex::fakes::FakeInterface;

// UTF-8, as hidapi gives its paths.
std::string PathOf(std::size_t interface) {
    // u8string() yields char8_t characters, which hidapi's char paths can't take, hence the copy
    // byte by byte.
    const std::u8string path = tarvex::fakes::NodeOf(interface).u8string();
    return std::string(path.begin(), path.end());
}

FakeInterface& InterfaceOf(hid_device* device) {
    return FakeHidapi().interfaces.at(device->interface);
}

} // namespace

extern "C" {

int HID_API_EXPORT HID_API_CALL hid_init(void) {
    ++FakeHidapi().initCalls;
    return FakeHidapi().initFails ? -1 : 0;
}

int HID_API_EXPORT HID_API_CALL hid_exit(void) {
    ++FakeHidapi().exitCalls;
    return 0;
}

// Built last to first, so that the list keeps the interfaces' order.
hid_device_info HID_API_EXPORT* HID_API_CALL hid_enumerate(unsigned short vendor_id,
                                                           unsigned short product_id) {
    auto& state = FakeHidapi();
    state.enumerations.emplace_back(vendor_id, product_id);
    hid_device_info* list = nullptr;
    // Tests before it decrements, so the unsigned index never wraps inside the loop: two
    // interfaces give 1, then 0, and none skips the body.
    for (std::size_t i = state.interfaces.size(); i-- > 0;) {
        const FakeInterface& interface = state.interfaces[i];
        // An id of 0 matches any device. An interface that may not be opened is still listed, so a
        // caller can tell it from an absent one.
        if (!interface.plugged || (vendor_id != 0 && interface.vendorId != vendor_id) ||
            (product_id != 0 && interface.productId != product_id)) {
            continue;
        }
        const std::string path = PathOf(i);
        auto* entry = new hid_device_info{};
        entry->path = new char[path.size() + 1];
        std::copy(path.c_str(), path.c_str() + path.size() + 1, entry->path);
        entry->vendor_id = interface.vendorId;
        entry->product_id = interface.productId;
        entry->usage_page = interface.usagePage;
        entry->interface_number = static_cast<int>(i);
        entry->next = list;
        list = entry;
    }
    // An empty result is null and isn't counted, matching hid_free_enumeration, which ignores
    // null.
    if (list != nullptr) {
        ++state.liveEnumerations;
    }
    return list;
}

void HID_API_EXPORT HID_API_CALL hid_free_enumeration(hid_device_info* devs) {
    if (devs != nullptr) {
        --FakeHidapi().liveEnumerations;
    }
    while (devs != nullptr) {
        hid_device_info* next = devs->next;
        delete[] devs->path;
        delete devs;
        devs = next;
    }
}

HID_API_EXPORT hid_device* HID_API_CALL hid_open_path(const char* path) {
    auto& state = FakeHidapi();
    for (std::size_t i = 0; i < state.interfaces.size(); ++i) {
        if (PathOf(i) == path) {
            if (!state.interfaces[i].openable || !state.interfaces[i].plugged) {
                return nullptr;
            }
            ++state.openDevices;
            return new hid_device{i};
        }
    }
    return nullptr;
}

void HID_API_EXPORT HID_API_CALL hid_close(hid_device* dev) {
    --FakeHidapi().openDevices;
    delete dev;
}

int HID_API_EXPORT HID_API_CALL hid_write(hid_device* dev, const unsigned char* data,
                                          size_t length) {
    FakeInterface& interface = InterfaceOf(dev);
    const tarvex::fakes::Report report(data, data + length);
    // Fails before the report is recorded, whereas a negative writeResult fails with the report
    // already in written.
    if (!interface.plugged) {
        return -1;
    }
    interface.written.push_back(report);
    const int result = interface.writeResult.value_or(static_cast<int>(length));
    // A report that went is answered, whatever count the system gives for it.
    if (result < 0) {
        return result;
    }
    // The callback may change this interface, even unplug it, but must not resize the interfaces
    // vector: the reference is used again for its answers.
    if (interface.reply) {
        for (auto& answer : interface.reply(report)) {
            interface.input.push_back(std::move(answer));
        }
    }
    return result;
}

// Waits only for a report that is to arrive: with none, an empty queue is a timeout at once.
// hidraw cuts a report to the buffer.
int HID_API_EXPORT HID_API_CALL hid_read_timeout(hid_device* dev, unsigned char* data,
                                                 size_t length, int milliseconds) {
    FakeInterface& interface = InterfaceOf(dev);
    interface.readTimeouts.push_back(milliseconds);
    if (interface.readFails || !interface.plugged) {
        return -1;
    }
    if (interface.input.empty()) {
        if (milliseconds <= 0 || interface.arriving.empty()) {
            return 0;
        }
        // With arrivalMs at 25, a wait of 10 sleeps 10 and leaves the report in arriving; the next
        // read starts again from the full 25.
        if (milliseconds < interface.arrivalMs) {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(interface.arrivalMs));
        interface.input.push_back(std::move(interface.arriving.front()));
        interface.arriving.pop_front();
    }
    const tarvex::fakes::Report report = std::move(interface.input.front());
    interface.input.pop_front();
    // An 80-byte report read into 64 bytes returns 64; the other 16 are lost, as the report has
    // already left the queue.
    const std::size_t copied = std::min(length, report.size());
    std::copy_n(report.begin(), copied, data);
    return static_cast<int>(copied);
}

} // extern "C"
