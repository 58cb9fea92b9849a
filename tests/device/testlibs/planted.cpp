// A library planted where the program must not look: loading it leaves a file named
// "planted-library-loaded" in the current directory.
#include <cstdio>

namespace {

const bool recorded = [] {
    if (std::FILE* file = std::fopen("planted-library-loaded", "w")) {
        std::fclose(file);
    }
    return true;
}();

} // namespace
