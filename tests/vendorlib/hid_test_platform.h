// What the real-device library's tests do differently on Linux and Windows: the stand-in for
// the restart tool, and the built library loaded from a folder of the test's own.
#pragma once

#include <cstdint>
#include <filesystem>

namespace tarvex::test {

// The restart tool's file name beside the library.
std::filesystem::path ToolFileName();

// A stand-in for the restart tool at tool: it takes a moment, then writes the arguments it
// received, each followed by a zero byte, to "arguments" in its own folder.
void PlaceFakeTool(const std::filesystem::path& tool);

// A file at tool that cannot be started.
void PlaceNonProgram(const std::filesystem::path& tool);

// Another process's hold of a device node, as this library takes it in another program, of
// this user or another; held() says whether it got the node.
class ForeignHold {
public:
    explicit ForeignHold(const std::filesystem::path& node);
    ~ForeignHold();
    ForeignHold(const ForeignHold&) = delete;
    ForeignHold& operator=(const ForeignHold&) = delete;

    bool held() const { return held_; }

private:
    intptr_t node_ = -1;
    bool held_ = false;
};

// The built library, copied into a folder and loaded from there; unloaded at the end.
class LoadedLibrary {
public:
    explicit LoadedLibrary(const std::filesystem::path& folder);
    ~LoadedLibrary();
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    // The platform's handle of the loaded library; null when it could not be loaded.
    void* module() const { return module_; }
    // The export of that name, or null.
    void* find(const char* name) const;
    template <typename Function> Function* get(const char* name) const {
        return reinterpret_cast<Function*>(find(name));
    }

private:
    void* module_ = nullptr;
};

} // namespace tarvex::test
