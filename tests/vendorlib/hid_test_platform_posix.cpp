#include "hid_test_platform.h"

#include <gtest/gtest.h>

#include <fstream>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tarvex::test {

namespace fs = std::filesystem;

fs::path ToolFileName() {
    return "Tarvexrestart64";
}

// A shell script that sets its own search path, as a test may have changed the one it
// inherits.
void PlaceFakeTool(const fs::path& tool) {
    std::ofstream(tool) << "#!/bin/sh\n"
                           "PATH=/usr/bin:/bin\n"
                           "sleep 0.2\n"
                           "for argument in \"$@\"; do printf '%s\\000' \"$argument\"; done "
                           ">\"${0%/*}/arguments\"\n";
    fs::permissions(tool, fs::perms::owner_all);
}

void PlaceNonProgram(const fs::path& tool) {
    PlaceFakeTool(tool);
    fs::permissions(tool, fs::perms::owner_read | fs::perms::owner_write);
}

// A descriptor of its own, as a flock is kept from the other open files of the same node in
// this process as well.
ForeignHold::ForeignHold(const fs::path& node) {
    const int descriptor = ::open(node.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(descriptor, 0) << node;
    node_ = descriptor;
    held_ = descriptor >= 0 && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
}

ForeignHold::~ForeignHold() {
    if (node_ >= 0) {
        ::close(static_cast<int>(node_));
    }
}

LoadedLibrary::LoadedLibrary(const fs::path& folder) {
    fs::create_directories(folder);
    fs::copy_file(HID_LIBRARY_PATH, folder / "libTarvex.so");
    module_ = dlopen((folder / "libTarvex.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(module_, nullptr) << dlerror();
}

LoadedLibrary::~LoadedLibrary() {
    if (module_ != nullptr) {
        dlclose(module_);
    }
}

void* LoadedLibrary::find(const char* name) const {
    return module_ == nullptr ? nullptr : dlsym(module_, name);
}

} // namespace tarvex::test
