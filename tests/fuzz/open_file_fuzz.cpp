// libFuzzer target: a configuration file is whatever the user picks, so opening one must
// take any bytes of any length, load exactly the valid 512-byte images and refuse all else
// with one message, the model left whole.
#include "fakes/fake_ui.h"
#include "files/file_system.h"
#include "files/modFiles.h"
#include "fuzz/fuzz_support.h"
#include "model/modSettings.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using tarvex::ChannelCount;
using tarvex::ConfigImage;
using tarvex::modSettings;

void check(bool condition, const char* what) {
    tarvex::fuzz::Check(condition, "open file fuzz", what);
}

// The file every run writes and opens, in a folder of this process's own that goes when
// the process ends normally (after a failure it stays, with the input that caused it).
class ScratchFile {
public:
    ScratchFile()
        : folder_(std::filesystem::temp_directory_path() /
                  ("tarvex-open-fuzz-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(folder_);
        const std::u8string path = (folder_ / "Fuzzed.TVX").u8string();
        path_.assign(path.begin(), path.end());
    }
    ~ScratchFile() {
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::filesystem::path folder_;
    std::string path_;
};

// The first byte picks how the rest becomes a file. Even: the rest as it is, any length.
// Odd: (offset, value) edits of the default image, which reach the value checks far sooner
// than random bytes do; bits 1 and 2 then make it a byte shorter (1) or longer (2).
std::vector<uint8_t> fileFrom(const uint8_t* data, size_t size) {
    if (size == 0) {
        return {};
    }
    if ((data[0] & 1) == 0) {
        return std::vector<uint8_t>(data + 1, data + size);
    }
    ConfigImage image{};
    modSettings defaults;
    defaults.SetDefaultSettings();
    defaults.BuildConfigImage(image);
    for (size_t i = 1; i + 2 < size; i += 3) {
        const size_t offset = (static_cast<size_t>(data[i]) << 8 | data[i + 1]) % image.size();
        image[offset] = data[i + 2];
    }
    std::vector<uint8_t> bytes(image.begin(), image.end());
    switch ((data[0] >> 1) & 3) {
    case 1:
        bytes.pop_back();
        break;
    case 2:
        bytes.push_back(data[0]);
        break;
    default:
        break;
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ScratchFile scratch;
    const std::vector<uint8_t> bytes = fileFrom(data, size);
    {
        std::ofstream out(std::filesystem::path(scratch.Path()),
                          std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        check(out.good(), "the input could not be written to the scratch file");
    }

    modSettings model;
    model.SetDefaultSettings();
    model.Channels[2].Steps = 5;
    model.Channels[2].Keys[20] = 0x2C;
    model.PowerOnDelay = 7;
    model.ConfigChanged = true;
    const auto channelsBefore = model.Channels;

    tarvex::fakes::FakeUi ui;
    ui.chosenPaths.push_back(scratch.Path());
    tarvex::DiskFileSystem disk;
    tarvex::modFiles files(model, ui, ui, disk);

    check(files.OpenConfigFile(), "a readable file was not examined");
    check(files.ConfigFileName == scratch.Path(), "the chosen path was not kept");

    ConfigImage image{};
    const bool loadable = bytes.size() == image.size();
    if (loadable) {
        std::memcpy(image.data(), bytes.data(), image.size());
    }
    if (!loadable || !tarvex::fuzz::ValidImage(image)) {
        check(ui.messages.size() == 1, "a refused file did not give exactly one message");
        check(ui.messages[0].text == "Invalid configuration file" &&
                  ui.messages[0].title == tarvex::MainCaption &&
                  ui.messages[0].buttons == tarvex::MessageButtons::Ok &&
                  ui.messages[0].icon == tarvex::MessageIcon::Critical,
              "a refused file gave the wrong message");
        check(std::memcmp(&channelsBefore, &model.Channels, sizeof channelsBefore) == 0,
              "a refused file changed the channels");
        check(model.PowerOnDelay == 7, "a refused file changed the power-on delay");
        check(model.ConfigChanged, "a refused file cleared ConfigChanged");
        return 0;
    }

    check(ui.messages.empty(), "a valid file gave a message");
    check(!model.ConfigChanged, "a valid file left ConfigChanged set");
    modSettings reference;
    check(reference.LoadConfigImage(image), "a valid image was refused");
    check(std::memcmp(&reference.Channels, &model.Channels, sizeof model.Channels) == 0 &&
              reference.PowerOnDelay == model.PowerOnDelay,
          "the file did not load as its image does");
    return 0;
}
