/*
 * Matches words as a person types them against a list, with only ASCII letters folded. Nearest
 * lowers the typed text once, tries it as the beginning of the words, and measures EditDistance
 * only when that gives no word or too many. Nothing here keeps state, and the words come back in
 * the spelling of the list.
 */
#include "cli/nearest.h"

#include <algorithm>
#include <utility>

namespace tarvex::cli {

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower;
}

bool SameCaseAside(std::string_view a, std::string_view b) {
    return Lower(a) == Lower(b);
}

bool StartsCaseAside(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && SameCaseAside(text.substr(0, start.size()), start);
}

// Fills a table where d[i][j] is the cost of turning the first i bytes of from into the first j of
// to. It counts bytes, so replacing a two-byte character can cost 2.
std::size_t EditDistance(std::string_view from, std::string_view to) {
    std::vector<std::vector<std::size_t>> d(from.size() + 1,
                                            std::vector<std::size_t>(to.size() + 1));
    for (std::size_t i = 0; i <= from.size(); ++i) {
        d[i][0] = i;
    }
    for (std::size_t j = 0; j <= to.size(); ++j) {
        d[0][j] = j;
    }
    for (std::size_t i = 1; i <= from.size(); ++i) {
        for (std::size_t j = 1; j <= to.size(); ++j) {
            const std::size_t replace = from[i - 1] == to[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + replace});
            // From "ab" to "ba" this takes d[0][0] + 1 = 1, where two replacements would cost 2.
            if (i > 1 && j > 1 && from[i - 1] == to[j - 2] && from[i - 2] == to[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[from.size()][to.size()];
}

std::vector<std::string> Nearest(std::string_view typed, const std::vector<std::string>& words,
                                 std::size_t count) {
    const std::string lower = Lower(typed);
    // An empty beginning would match every word.
    if (lower.empty()) {
        return {};
    }
    std::vector<std::string> begun;
    std::copy_if(words.begin(), words.end(), std::back_inserter(begun),
                 [&](const std::string& word) { return StartsCaseAside(word, lower); });
    if (!begun.empty() && begun.size() <= count) {
        return begun;
    }
    // One letter allows no edit, two or three allow one, four or more allow two: "shwo" still
    // reaches "show".
    const std::size_t most = std::min<std::size_t>(2, lower.size() / 2);
    std::vector<std::pair<std::size_t, std::string>> near;
    for (const std::string& word : words) {
        if (const std::size_t distance = EditDistance(lower, Lower(word)); distance <= most) {
            near.emplace_back(distance, word);
        }
    }
    // Stable, so that words equally far away keep the order of the list.
    std::stable_sort(near.begin(), near.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> nearest;
    nearest.reserve(near.size() + begun.size());
    for (const auto& [distance, word] : near) {
        nearest.push_back(word);
    }
    for (const std::string& word : begun) {
        // A word can be both near and begun; it is listed once.
        if (std::find(nearest.begin(), nearest.end(), word) == nearest.end()) {
            nearest.push_back(word);
        }
    }
    nearest.resize(std::min(nearest.size(), count));
    return nearest;
}

} // namespace tarvex::cli
