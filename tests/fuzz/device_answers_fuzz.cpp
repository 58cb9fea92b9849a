// libFuzzer target: whatever a device (or a vendor library standing in for one) answers is
// outside input. Reads, writes and polling must take any answers, any failed exchange, open
// or close, and a stop at any point, and keep what they promise: a read loads exactly a
// valid image that arrived whole, every answer its exchange's, or leaves the model as it
// was; a write is reported done only when every exchange of it succeeded with its own answer
// and the device holds what was written; a poll takes levels only from answers to it; and
// every connection is closed at the end.
#include "app/configurator.h"
#include "device/protocol.h"
#include "fakes/fake_ui.h"
#include "fuzz/fuzz_support.h"
#include "model/config_image_layout.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace tarvex;

void check(bool condition, const char* what) {
    fuzz::Check(condition, "device answers fuzz", what);
}

// Two devices on a bus whose every call the input decides. Its first bytes edit the devices'
// memories (valid images to start with, so that whole reads are reached at all); then each
// exchange takes one byte of mode: 0, which is also what an exhausted input gives, is a
// device that answers as it should.
class FuzzedVendor final : public VendorApi {
public:
    static constexpr uint8_t Fails = 1;
    static constexpr uint8_t Garbled = 2;
    // A stop request after the exchange: rare, as it ends the run.
    static constexpr uint8_t StopMask = 0xFC;

    FuzzedVendor(FuzzedDataProvider& input, StopRequest& stop) : input_(input), stop_(stop) {
        modSettings defaults;
        defaults.SetDefaultSettings();
        for (ConfigImage& memory : memories) {
            defaults.BuildConfigImage(memory);
        }
        present = {input_.ConsumeBool(), input_.ConsumeBool()};
        const int edits = input_.ConsumeIntegralInRange(0, 24);
        for (int k = 0; k < edits; ++k) {
            ConfigImage& memory = memories[input_.ConsumeBool() ? 1 : 0];
            memory[input_.ConsumeIntegralInRange<size_t>(0, memory.size() - 1)] =
                input_.ConsumeIntegral<uint8_t>();
        }
    }

    std::array<ConfigImage, 2> memories{};
    std::array<bool, 2> present{};
    // The connections opened and not yet closed.
    std::set<int32_t> open;
    std::vector<std::string> restarted;

    // What the current transfer saw: the answer byte of each read, the last value written to
    // each address, in the order written, and whether any exchange failed or was answered by
    // an answer not its own.
    ConfigImage seen{};
    std::vector<int32_t> writtenOrder;
    ConfigImage written{};
    bool anyFailed = false;
    bool anyWrong = false;
    // The levels of the last level read, and whether both exchanges of it succeeded and were
    // answered by their own answers.
    ChannelLevels levels{};
    bool levelsAnswered = false;
    bool levelsFailed = false;

    void StartTransfer() {
        seen.fill(0);
        written.fill(0);
        writtenOrder.clear();
        anyFailed = false;
        anyWrong = false;
    }

    int32_t OpenHidDevice(int32_t productId, int32_t reportLength, int32_t answerLength,
                          int32_t* handle) override {
        check(reportLength == 6 && answerLength == 6, "a report length other than 6");
        const int device = deviceOf(productId);
        if (!present[device] || (input_.ConsumeIntegral<uint8_t>() & Fails) != 0) {
            return -1;
        }
        *handle = nextHandle_++ * 2 + device;
        open.insert(*handle);
        return 0;
    }

    int32_t CloseHidDevice(int32_t* handle) override {
        // A close that fails leaves nothing open that the program could close again.
        open.erase(*handle);
        return (input_.ConsumeIntegral<uint8_t>() & Fails) != 0 ? -1 : 0;
    }

    int32_t WriteHidDevice(int32_t* handle, uint8_t* report, uint8_t* answer) override {
        check(open.contains(*handle) || closedOrFailed(*handle),
              "an exchange on a handle that was never opened");
        const uint8_t mode = input_.ConsumeIntegral<uint8_t>();
        const bool fails = (mode & Fails) != 0 || !open.contains(*handle);
        const int32_t address = report[2] << 8 | report[3];
        ConfigImage& memory = memories[*handle & 1];
        std::memcpy(answer, report, 6);
        if (report[1] == ReadByteCommand && address < int32_t(memory.size())) {
            answer[4] = memory[address];
        } else if (report[1] == ReadByteCommand) {
            for (int k = 2; k < 5; ++k) {
                answer[k] = input_.ConsumeIntegral<uint8_t>();
            }
        } else if (!fails && address < int32_t(memory.size())) {
            memory[address] = report[4];
        }
        if ((mode & Garbled) != 0) {
            const std::vector<uint8_t> bytes = input_.ConsumeBytes<uint8_t>(6);
            std::copy(bytes.begin(), bytes.end(), answer);
        }
        record(report, answer, address, fails);
        if ((mode & StopMask) == StopMask) {
            stop_.Request(StopCause::Interrupt);
        }
        return fails ? -1 : 0;
    }

    int32_t RestartHidDevice(const char* fragment) override {
        restarted.emplace_back(fragment);
        return (input_.ConsumeIntegral<uint8_t>() & Fails) != 0 ? -1 : 0;
    }

private:
    static int deviceOf(int32_t productId) {
        check(productId == ProductIds[0] || productId == ProductIds[1], "an unknown product id");
        return productId == ProductIds[1] ? 1 : 0;
    }

    // Handles are never reused, so one below the next was handed out once.
    bool closedOrFailed(int32_t handle) const { return handle >= 2 && handle / 2 < nextHandle_; }

    void record(const uint8_t* report, const uint8_t* answer, int32_t address, bool fails) {
        anyFailed = anyFailed || fails;
        const bool own = AnswersReport(report, answer);
        anyWrong = anyWrong || !own;
        if (report[1] == ReadByteCommand && address < int32_t(seen.size())) {
            seen[address] = answer[4];
        } else if (report[1] == ReadByteCommand) {
            const int first = address == LevelsAddressLow ? 0 : 3;
            std::copy(answer + 2, answer + 5, levels.begin() + first);
            levelsAnswered = (first == 0 || levelsAnswered) && !fails && own;
            levelsFailed = (first != 0 && levelsFailed) || fails;
        } else if (address < int32_t(written.size())) {
            written[address] = report[4];
            writtenOrder.push_back(address);
        }
    }

    FuzzedDataProvider& input_;
    StopRequest& stop_;
    int32_t nextHandle_ = 1;
};

struct Model {
    std::array<ChannelSettings, ChannelCount> channels;
    uint8_t powerOnDelay;

    explicit Model(const modSettings& settings)
        : channels(settings.Channels), powerOnDelay(settings.PowerOnDelay) {}
    bool operator==(const Model& other) const {
        return std::memcmp(&channels, &other.channels, sizeof channels) == 0 &&
               powerOnDelay == other.powerOnDelay;
    }
};

constexpr std::array<uint8_t, 3> Thresholds{8, 12, 16};

// A channel without keyboard output keeps the threshold of the last image loaded.
void checkThresholds(const Configurator& core) {
    for (int c = 0; c < ChannelCount; ++c) {
        const uint8_t threshold = core.Polling.ChannelThreshold[c];
        check(std::find(Thresholds.begin(), Thresholds.end(), threshold) != Thresholds.end(),
              "a threshold out of range");
        check(!modSettings::KeyboardEnabled(core.Settings.Channels[c].OutputMode) ||
                  threshold == Thresholds[core.Settings.Channels[c].Hysteresis],
              "a threshold does not follow its channel's hysteresis");
    }
}

void checkRead(Configurator& core, FuzzedVendor& vendor, const Model& before) {
    const TransferEnd end = core.Command.LastTransfer();
    if (end != TransferEnd::Completed) {
        check(Model(core.Settings) == before, "a read that did not complete changed the model");
        return;
    }
    check(!vendor.anyFailed, "a read with a failed exchange was reported complete");
    check(!vendor.anyWrong, "a read with an answer not its exchange's was reported complete");
    check(fuzz::ValidImage(vendor.seen), "an invalid image was loaded");
    modSettings reference;
    check(reference.LoadConfigImage(vendor.seen), "the image read does not load");
    check(Model(core.Settings) == Model(reference), "the model is not the image read");
    for (int c = 0; c < ChannelCount; ++c) {
        const uint8_t code = vendor.seen[c * image_layout::BlockSize + image_layout::HysteresisAt];
        check(core.Polling.ChannelThreshold[c] == Thresholds[code],
              "a threshold is not the one of the image read");
    }
}

void checkWrite(Configurator& core, FuzzedVendor& vendor, const Model& before) {
    check(Model(core.Settings) == before, "a write changed the model");
    if (core.Command.LastTransfer() != TransferEnd::Completed) {
        return;
    }
    check(!vendor.anyFailed, "a write with a failed exchange was reported complete");
    check(!vendor.anyWrong, "a write with an answer not its exchange's was reported complete");
    check(core.Polling.RestartPending[core.Polling.SelectedDevice()],
          "a written device is not restarted at the end");
    ConfigImage image{};
    core.Settings.BuildConfigImage(image);
    const ConfigImage& memory = vendor.memories[core.Polling.SelectedDevice()];
    for (int32_t address : vendor.writtenOrder) {
        check(address >= image_layout::MarkerAt || memory[address] == image[address],
              "a write was reported done that the device does not hold");
    }
    for (int32_t address : vendor.writtenOrder) {
        check(address >= image_layout::MarkerAt || vendor.written[address] == image[address],
              "a byte was written wrong");
    }
    const std::vector<int32_t>& order = vendor.writtenOrder;
    check(order.size() >= 4 && order[order.size() - 2] == image_layout::MarkerAt &&
              order.back() == image_layout::MarkerAt + 1 &&
              vendor.written[image_layout::MarkerAt] == image_layout::MarkerFirst &&
              vendor.written[image_layout::MarkerAt + 1] == image_layout::MarkerSecond,
          "the marker was not written last");
}

void checkPoll(const Configurator& core, const FuzzedVendor& vendor, const ChannelLevels& before) {
    const modDevicePolling& polling = core.Polling;
    if (polling.DeviceOpen && !vendor.levelsAnswered) {
        check(!vendor.levelsFailed, "a failed poll did not lose the device");
        check(polling.ChannelLevel == before, "a poll answered wrong changed the levels");
        return;
    }
    if (!polling.DeviceOpen) {
        for (int c = 0; c < ChannelCount; ++c) {
            check(polling.ChannelLevel[c] == 0 && polling.ChannelDirection[c] == NoMovement &&
                      polling.ChannelReference[c] == -1,
                  "a lost device left levels behind");
        }
        return;
    }
    check(vendor.levelsAnswered && polling.ChannelLevel == vendor.levels,
          "the levels are not the ones answered");
    for (int c = 0; c < ChannelCount; ++c) {
        const uint8_t direction = polling.ChannelDirection[c];
        const int32_t reference = polling.ChannelReference[c];
        check(direction <= LevelFell && reference >= 0 && reference <= 255,
              "a direction or reference out of range");
        check(direction == NoMovement
                  ? std::abs(polling.ChannelLevel[c] - reference) < polling.ChannelThreshold[c]
                  : reference == polling.ChannelLevel[c],
              "a movement that does not match the threshold");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    StopRequest stop;
    FuzzedVendor vendor(input, stop);
    fakes::FakeUi ui;
    DeviceLocks locks{std::filesystem::path()};
    DiskFileSystem files;
    Configurator core(vendor, locks, ui, files, stop);
    core.Settings.SetDefaultSettings();
    core.Polling.SelectDevice(input.ConsumeBool() ? 1 : 0);

    for (int step = 0; step < 64 && input.remaining_bytes() > 0 && !stop.Requested(); ++step) {
        const Model before(core.Settings);
        const size_t messagesBefore = ui.messages.size();
        vendor.StartTransfer();
        const int operation = input.ConsumeIntegralInRange(0, 3);
        switch (operation) {
        case 0:
            if (!core.Polling.DeviceOpen) {
                core.Polling.DeviceOpen = core.Polling.FindDevice();
            }
            break;
        case 1:
            if (core.Polling.DeviceOpen) {
                vendor.levelsAnswered = false;
                const ChannelLevels before = core.Polling.ChannelLevel;
                core.Polling.PollDevice();
                checkPoll(core, vendor, before);
            }
            break;
        case 2:
            core.Settings.ConfigChanged = false;
            core.Command.Read();
            checkRead(core, vendor, before);
            break;
        default:
            core.Command.Write();
            checkWrite(core, vendor, before);
            break;
        }
        // A transfer that ran its course says how it ended, once; a stopped one says nothing.
        const TransferEnd end = core.Command.LastTransfer();
        const bool told =
            operation >= 2 && (end == TransferEnd::Completed || end == TransferEnd::Failed);
        check(ui.messages.size() == messagesBefore + (told ? 1 : 0),
              "not exactly one message for a transfer that ran its course");
        check(!ui.statusWindowOpen && !ui.busy, "a transfer left its window or busy state");
        checkThresholds(core);
    }

    check(core.Command.End(), "the end was refused with no transfer running");
    check(vendor.open.empty(), "a connection was left open");
    for (int device : {0, 1}) {
        const bool restarted = std::count(vendor.restarted.begin(), vendor.restarted.end(),
                                          HardwareIdFragment(ProductIds[device])) == 1;
        check(restarted == core.Polling.RestartPending[device],
              "a written device was not restarted once, or another one was");
    }
    return 0;
}
