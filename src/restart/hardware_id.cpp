#include "restart/hardware_id.h"

#include <algorithm>

namespace tarvex::restart {

std::optional<HardwareIdBuffer> PackHardwareIds(std::span<const std::string> ids) {
    HardwareIdBuffer buffer{};
    std::size_t used = 0;
    for (const std::string& id : ids) {
        // The id, its zero and the zero that closes the list.
        if (id.size() + 2 > buffer.size() - used) {
            return std::nullopt;
        }
        std::copy(id.begin(), id.end(), buffer.begin() + static_cast<std::ptrdiff_t>(used));
        used += id.size() + 1;
    }
    return buffer;
}

bool HardwareIdMatches(const HardwareIdBuffer& ids, std::string_view fragment) {
    // Every id contains the empty string; a caller that names nothing gets nothing restarted.
    if (fragment.empty()) {
        return false;
    }
    HardwareIdBuffer lowered = ids;
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + ('a' - 'A'));
        }
    }
    const std::string_view all(lowered.data(), lowered.size());
    const std::string_view first = all.substr(0, all.find('\0'));
    // The interfaces of a composite device carry their device's ids too; restarting the
    // device restarts them.
    return first.find(fragment) != std::string_view::npos &&
           first.find("&mi_") == std::string_view::npos;
}

} // namespace tarvex::restart
