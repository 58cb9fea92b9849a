// A JSON document in the form of `show --json` back into a configuration. All of it is
// checked before any of it is taken.
#pragma once

#include "model/modSettings.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace tarvex::cli {

// Fills Channels and PowerOnDelay of settings from document when every field is valid and
// returns no errors. Otherwise settings stay as they were and every error is returned, each
// one line that names the field (as "channels[2].keys[0].key") and the values allowed there.
std::vector<std::string> ImportJson(const nlohmann::json& document, modSettings& settings);

} // namespace tarvex::cli
