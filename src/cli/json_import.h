// A JSON document in the form of `show --json` back into a configuration. All of it is
// checked before any of it is taken.
#pragma once

#include "app/configuration_edits.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarvex::cli {

// Far deeper than a configuration document (4 levels), and shallow enough that nothing which
// walks a document recursively runs out of stack.
constexpr std::size_t MaxJsonDepth = 64;

// A document read from bytes, or the one line that says why the bytes are none.
struct ParsedJson {
    std::optional<nlohmann::json> document;
    std::string error;
};

// Strict JSON nested at most MaxJsonDepth deep, each object's keys distinct. Throws nothing.
ParsedJson ParseJson(std::span<const uint8_t> bytes);

// Replaces the configuration through edits with document's, as a file opened replaces it, when
// every field is valid and returns no errors. Otherwise the configuration stays as it was and
// every error is returned, each one line that names the field (as "channels[2].keys[0].key")
// and the values allowed there.
std::vector<std::string> ImportJson(const nlohmann::json& document, ConfigurationEdits& edits);

// ParseJson, then ImportJson: the errors of whichever fails. Throws nothing.
std::vector<std::string> ImportJsonBytes(std::span<const uint8_t> bytes, ConfigurationEdits& edits);

} // namespace tarvex::cli
