// Words as a person types them: compared case aside, and the few of a list nearest to one
// that is none of them, for a "did you mean".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::cli {

// ASCII letters in lower case; every other byte as it is.
std::string Lower(std::string_view text);
bool SameCaseAside(std::string_view a, std::string_view b);
bool StartsCaseAside(std::string_view text, std::string_view start);

// Edits (insert, delete, replace, swap two neighbours) from one word to the other.
std::size_t EditDistance(std::string_view from, std::string_view to);

// At most count of words, case aside: those that typed begins, when no more than count
// do; otherwise those within two edits of typed that leave at least half of it, nearest
// first, then those it begins. Nothing for an empty typed.
std::vector<std::string> Nearest(std::string_view typed, const std::vector<std::string>& words,
                                 std::size_t count);

} // namespace tarvex::cli
