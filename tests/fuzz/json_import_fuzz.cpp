// libFuzzer target: a JSON document for tarvexctl import is whatever the user hands it, so
// any bytes must end in the settings of a valid image or in errors, each one short line,
// with the settings left as they were; parsing agrees with the library's own wherever the
// library's answer is not the fault being kept out.
#include "cli/describe.h"
#include "cli/json_import.h"
#include "fuzz/fuzz_support.h"
#include "model/modSettings.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using tarvex::ConfigImage;
using tarvex::modSettings;

void check(bool condition, const char* what) {
    tarvex::fuzz::Check(condition, "json import fuzz", what);
}

// Longer than any error a document can give: the allowed key names are the longest part.
constexpr std::size_t MaxErrorLength = 4096;

const std::string& ValidDocument() {
    static const std::string text = [] {
        modSettings settings;
        settings.SetDefaultSettings();
        settings.Channels[1].OutputMode = 3;
        settings.Channels[2].OutputMode = 1;
        return tarvex::cli::ToJson(settings).dump();
    }();
    return text;
}

// The first byte picks how the rest becomes a document. Even: the rest as it is. Odd: a valid
// document with the rest spliced in at the place that the next two bytes give, over as many
// bytes of it as the fourth gives (up to 15), which reaches the field checks far sooner.
std::vector<uint8_t> documentFrom(const uint8_t* data, size_t size) {
    if (size < 4 || (data[0] & 1) == 0) {
        return std::vector<uint8_t>(data + (size > 0 ? 1 : 0), data + size);
    }
    const std::string& valid = ValidDocument();
    const size_t at = (static_cast<size_t>(data[1]) << 8 | data[2]) % (valid.size() + 1);
    const size_t end = std::min(valid.size(), at + data[3] % 16);
    std::vector<uint8_t> bytes(valid.begin(), valid.begin() + at);
    bytes.insert(bytes.end(), data + 4, data + size);
    bytes.insert(bytes.end(), valid.begin() + end, valid.end());
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes = documentFrom(data, size);

    const tarvex::cli::ParsedJson parsed = tarvex::cli::ParseJson(bytes);
    if (!parsed.document) {
        check(!parsed.error.empty() && parsed.error.find('\n') == std::string::npos &&
                  parsed.error.size() <= MaxErrorLength,
              "a parse error is not one short line");
        check((parsed.error.rfind("not JSON: ", 0) == 0) == !json::accept(bytes),
              "the error does not say whether the bytes are JSON");
        return 0;
    }
    // The library's own reading throws where it refuses the bytes.
    check(*parsed.document == json::parse(bytes),
          "the document differs from the library's reading");

    modSettings settings;
    tarvex::UndoHistory history(settings);
    tarvex::ConfigurationEdits edits(settings, history);
    settings.SetDefaultSettings();
    settings.Channels[4].Steps = 5;
    settings.PowerOnDelay = 7;
    ConfigImage before{};
    settings.BuildConfigImage(before);

    const std::vector<std::string> errors = tarvex::cli::ImportJson(*parsed.document, edits);
    ConfigImage after{};
    settings.BuildConfigImage(after);
    if (!errors.empty()) {
        for (const std::string& error : errors) {
            check(!error.empty() && error.find('\n') == std::string::npos &&
                      error.size() <= MaxErrorLength,
                  "an error is not one short line");
        }
        check(after == before, "a refused document changed the settings");
        return 0;
    }
    check(tarvex::fuzz::ValidImage(after), "an imported document built an invalid image");
    modSettings reloaded;
    check(reloaded.LoadConfigImage(after), "an imported document's image does not load");

    // Shown again and imported again, the settings give the same image.
    const std::string shown = tarvex::cli::ToJson(settings).dump();
    modSettings again;
    tarvex::UndoHistory againHistory(again);
    tarvex::ConfigurationEdits againEdits(again, againHistory);
    check(tarvex::cli::ImportJsonBytes(
              std::span(reinterpret_cast<const uint8_t*>(shown.data()), shown.size()), againEdits)
              .empty(),
          "the settings shown as JSON are refused");
    ConfigImage againImage{};
    again.BuildConfigImage(againImage);
    check(againImage == after, "show and import again changed the image");
    return 0;
}
