// The library's own folder, the restart tool's start, the hold of a device node and why a node
// is refused, on Linux.
#include "hid_bus.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <system_error>

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvex::hid {

std::filesystem::path ToolBesideThisLibrary() {
    Dl_info info{};
    // Any function of this library names the file it was loaded from.
    if (dladdr(reinterpret_cast<const void*>(&ToolBesideThisLibrary), &info) == 0 ||
        info.dli_fname == nullptr) {
        return {};
    }
    // Made absolute at once: the program may change its current folder later.
    std::error_code error;
    const auto library = std::filesystem::absolute(info.dli_fname, error);
    if (error) {
        return {};
    }
    return library.parent_path() / "Tarvexrestart64";
}

Result RunRestartTool(const std::filesystem::path& tool, const char* fragment) {
    // posix_spawn, not posix_spawnp: the path is used as it stands, never searched.
    const std::string path = tool.string();
    char* const arguments[] = {const_cast<char*>(path.c_str()), const_cast<char*>(fragment),
                               nullptr};
    // The program that loaded us may block signals (to take them on a thread of its own) or
    // ignore SIGPIPE; the tool starts with neither.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, path.c_str(), nullptr, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        return ToolNotStarted;
    }
    // The tool's exit status is the same whatever happened, so only its end is awaited.
    while (waitpid(child, nullptr, 0) == -1 && errno == EINTR) {
    }
    return Ok;
}

Result HoldNode(const char* path, intptr_t& hold) {
    // A descriptor of its own: hidapi keeps its descriptor to itself. flock belongs to the
    // open file, so it also keeps off a second connection of this process, and the kernel
    // drops it with the process however that ends.
    const int node = ::open(path, O_RDONLY | O_CLOEXEC);
    if (node < 0) {
        return AccessDenied;
    }
    if (::flock(node, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(node);
        return held ? InUse : AccessDenied;
    }
    hold = node;
    return Ok;
}

void ReleaseNode(intptr_t hold) {
    ::close(static_cast<int>(hold));
}

vendor::AccessDenial DenialFromUdevData(const std::filesystem::path& data, unsigned major,
                                        unsigned minor) {
    char name[32];
    std::snprintf(name, sizeof name, "c%u:%u", major, minor);
    std::ifstream node(data / name);
    if (!node) {
        return vendor::Denied;
    }
    // "G:" lines are the tags the rules gave the node, "Q:" those it still has.
    for (std::string line; std::getline(node, line);) {
        if (line == "G:uaccess" || line == "Q:uaccess") {
            return vendor::DeniedAwayFromSeat;
        }
    }
    return vendor::DeniedWithoutRule;
}

vendor::AccessDenial WhyDenied(const char* path) {
    struct stat node {};
    if (::stat(path, &node) != 0 || !S_ISCHR(node.st_mode)) {
        return vendor::Denied;
    }
    return DenialFromUdevData(UdevDataFolder, major(node.st_rdev), minor(node.st_rdev));
}

} // namespace tarvex::hid
