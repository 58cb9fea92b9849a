#include "file_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif
#ifdef __linux__
#include <sys/xattr.h>
#endif

namespace tarvex {
namespace {

using Step = FailingFileSystem::Step;
namespace fs = std::filesystem;

// What the user's file held before the save: anything but the configuration being saved.
Bytes PreviousContents() {
    Bytes bytes(700);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return bytes;
}

ConfigImage EditedImage() {
    modSettings model;
    model.SetDefaultSettings();
    Edit(model);
    ConfigImage image{};
    model.BuildConfigImage(image);
    return image;
}

#ifndef _WIN32

// Who a save runs as. The superuser writes through permission bits, so a test run by the
// superuser saves as nobody, or as whoever a case needs.
struct User {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};

constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;

bool IsSuperuser() {
    return ::geteuid() == 0;
}

User TheUser() {
    if (IsSuperuser()) {
        return {Nobody, NoGroup, {}};
    }
    return {::geteuid(), ::getegid(), {}};
}

// The process acts as user while this lives. Only the effective IDs change, which are the
// ones the file system checks, so that the superuser can take over again afterwards.
class ActingAs {
public:
    explicit ActingAs(const User& user) : switched_(::geteuid() != user.uid) {
        if (!switched_) {
            return;
        }
        gid_ = ::getegid();
        groups_.resize(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
        groups_.resize(static_cast<std::size_t>(
            std::max(::getgroups(static_cast<int>(groups_.size()), groups_.data()), 0)));
        if (::setgroups(user.groups.size(), user.groups.data()) != 0 || ::setegid(user.gid) != 0 ||
            ::seteuid(user.uid) != 0) {
            ADD_FAILURE() << "cannot act as user " << user.uid;
            restore();
            switched_ = false;
        }
    }
    ~ActingAs() {
        if (switched_) {
            restore();
        }
    }
    ActingAs(const ActingAs&) = delete;
    ActingAs& operator=(const ActingAs&) = delete;

private:
    void restore() {
        // Any further test would run as the wrong user.
        if (::seteuid(0) != 0 || ::setegid(gid_) != 0 ||
            ::setgroups(groups_.size(), groups_.data()) != 0) {
            std::abort();
        }
    }

    bool switched_;
    gid_t gid_ = 0;
    std::vector<gid_t> groups_;
};

void GiveTo(const fs::path& path, const User& user) {
    ASSERT_EQ(::lchown(path.c_str(), user.uid, user.gid), 0) << path;
}

#else

// On Windows tests save as whoever runs them: the read-only attribute holds for
// administrators too, and folders have no permission bits to take away.
struct User {};

User TheUser() {
    return {};
}

class ActingAs {
public:
    explicit ActingAs(const User&) {}
};

void GiveTo(const fs::path&, const User&) {}

#endif

// What a failed save leaves in the file it was writing over in place: the previous bytes
// with this many of the new ones over their start, cut to the new length if it was.
struct LeftInPlace {
    std::size_t written = 0;
    bool cut = false;
};

Bytes Overwritten(Bytes previous, const Bytes& saved, LeftInPlace left) {
    std::copy_n(saved.begin(), std::min(left.written, saved.size()), previous.begin());
    if (left.cut) {
        previous.resize(saved.size());
    }
    return previous;
}

// Saves the edited model into a folder holding previous (or nothing) while the disk fails,
// and checks that the failure is reported, that no other file is left and what the file
// holds.
void SaveFailsAndLeavesNoOtherFile(Session& s, const TempFolder& folder,
                                   const std::optional<Bytes>& previous, LeftInPlace left) {
    const std::u8string name = u8"Saved.TVX";
    const std::string path = folder.File(name);
    if (previous) {
        WriteBytes(path, *previous);
    }
    Edit(s.Model());
    s.files.ConfigFileName = folder.File(u8"Earlier.TVX");
    const ObservedState before = Snapshot(s.observed);

    s.ui.chosenPaths.push_back(path);
    EXPECT_FALSE(s.files.SaveConfigFile());

    EXPECT_TRUE(OnlyError(s.ui, "Error saving file"));
    EXPECT_TRUE(SameState(before, Snapshot(s.observed)));
    EXPECT_EQ(s.files.ConfigFileName, path);
    EXPECT_EQ(s.disk.OpenFiles, 0);
    if (previous) {
        EXPECT_EQ(ReadBytes(path), Overwritten(*previous, BytesOf(EditedImage()), left));
        EXPECT_EQ(folder.Names(), std::set<std::string>{Utf8(name)});
    } else {
        EXPECT_TRUE(folder.Names().empty());
    }
}

void NextSaveSucceeds(Session& s, const TempFolder& folder) {
    const std::u8string name = u8"Saved.TVX";
    const std::string path = folder.File(name);
    s.disk.FailAt = Step::Nothing;
    s.ui.chosenPaths.push_back(path);
    EXPECT_TRUE(s.files.SaveConfigFile());
    EXPECT_EQ(ReadBytes(path), BytesOf(EditedImage()));
    EXPECT_FALSE(s.Model().ConfigChanged);
    EXPECT_EQ(folder.Names(), std::set<std::string>{Utf8(name)});
    EXPECT_EQ(s.disk.OpenFiles, 0);
}

TEST(SaveConfigFile, AFailureAtAnyStepIsReportedAndLeavesNoOtherFile) {
    const std::size_t size = EditedImage().size();
    struct Case {
        const char* name;
        Step step;
        // The folder takes no new file, so the save writes over the file itself.
        bool inPlace;
        LeftInPlace left;
    };
    const Case cases[] = {
        {"finding the file", Step::FindTarget, false, {}},
        {"creating the temporary file", Step::CreateTemp, false, {}},
        {"writing, after part of the bytes", Step::Write, false, {}},
        {"flushing", Step::Flush, false, {}},
        {"naming", Step::Name, false, {}},
        {"closing", Step::Close, false, {}},
        {"replacing", Step::Replace, false, {}},
        {"opening the file in place", Step::OpenInPlace, true, {}},
        {"writing in place, after part of the bytes",
         Step::Write,
         true,
         {FailingFileSystem{}.BytesBeforeWriteFails}},
        {"flushing in place", Step::Flush, true, {size}},
        {"cutting in place", Step::SetLength, true, {size}},
        {"closing in place", Step::Close, true, {size, true}},
    };
    for (const Case& c : cases) {
        for (const bool unnamed : {true, false}) {
            for (const std::optional<Bytes>& previous :
                 {std::optional(PreviousContents()), std::optional<Bytes>()}) {
                SCOPED_TRACE(std::string(c.name) +
                             (previous ? ", over a file" : ", no file before") +
                             (unnamed ? "" : ", on a disk without unnamed files"));
                TempFolder folder;
                Session s;
                s.disk.FailAt = c.step;
                s.disk.FolderRefusesNewFiles = c.inPlace;
                s.disk.NoUnnamedFiles = !unnamed;

                SaveFailsAndLeavesNoOtherFile(s, folder, previous, c.left);
                // With no file to write over, a folder that takes no new file ends the save
                // first.
                EXPECT_EQ(s.disk.Failed, previous || !c.inPlace);

                if (!previous) {
                    s.disk.FolderRefusesNewFiles = false;
                }
                NextSaveSucceeds(s, folder);
            }
        }
    }
}

bool CanCreateFileIn(const fs::path& folder) {
    const fs::path probe = folder / "probe";
    const bool created = std::ofstream(probe).is_open();
    fs::remove(probe);
    return created;
}

TEST(SaveConfigFile, AFolderThatCannotBeWrittenTakesTheSaveInPlaceUnlessTheFileIsReadOnly) {
    struct Case {
        const char* name;
        fs::perms file;
        bool saves;
    };
    const Case cases[] = {
        {"a writable file is written in place", fs::perms::owner_read | fs::perms::owner_write,
         true},
        {"a read-only file is refused and kept", fs::perms::owner_read, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const User user = TheUser();
        const std::u8string name = u8"Saved.TVX";
        const std::string path = folder.File(name);
        WriteBytes(path, PreviousContents());
        GiveTo(PathOf(path), user);
        GiveTo(folder.Path(), user);
        fs::permissions(PathOf(path), c.file);
        fs::permissions(folder.Path(), fs::perms::owner_read | fs::perms::owner_exec);
        const fs::perms mode = fs::status(PathOf(path)).permissions();
        Session s;
        Edit(s.Model());
        const ActingAs acting(user);
        // Windows has no permission bits on folders; there the disk refuses new files instead.
        if (CanCreateFileIn(folder.Path())) {
            std::cout << "[   NOTE   ] the folder stays writable here; its refusal is injected\n";
            s.disk.FolderRefusesNewFiles = true;
        }

        s.ui.chosenPaths.push_back(path);
        EXPECT_EQ(s.files.SaveConfigFile(), c.saves);

        if (c.saves) {
            EXPECT_TRUE(s.ui.messages.empty());
            EXPECT_EQ(ReadBytes(path), BytesOf(EditedImage()));
        } else {
            EXPECT_TRUE(OnlyError(s.ui, "Error saving file"));
            EXPECT_EQ(ReadBytes(path), PreviousContents());
        }
        EXPECT_EQ(s.Model().ConfigChanged, !c.saves);
        EXPECT_EQ(fs::status(PathOf(path)).permissions(), mode);
        EXPECT_EQ(folder.Names(), std::set<std::string>{Utf8(name)});
        EXPECT_EQ(s.disk.OpenFiles, 0);
    }
}

// What the save writes on the disk itself: anything but the previous contents.
Bytes NewContents() {
    Bytes bytes(512);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 13 + 5);
    }
    return bytes;
}

// What a test sees of one thing in a folder, links not followed.
struct Entry {
    fs::file_type type = fs::file_type::none;
    fs::perms perms = fs::perms::none;
    // A regular file's contents.
    Bytes bytes;
    // Where a link leads.
    std::string link;
#ifndef _WIN32
    uid_t owner = 0;
    gid_t group = 0;
    nlink_t names = 0;
    ino_t inode = 0;
#endif

    bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Entry& entry) {
    out << "{type " << static_cast<int>(entry.type) << ", mode " << std::oct
        << static_cast<unsigned>(entry.perms) << std::dec << ", ";
    if (entry.bytes == PreviousContents()) {
        out << "the previous bytes";
    } else if (entry.bytes == NewContents()) {
        out << "the new bytes";
    } else {
        out << entry.bytes.size() << " other bytes";
    }
    if (!entry.link.empty()) {
        out << ", link to " << entry.link;
    }
#ifndef _WIN32
    out << ", owner " << entry.owner << ":" << entry.group << ", " << entry.names
        << " names, inode " << entry.inode;
#endif
    return out << "}";
}

// Everything in a folder, by UTF-8 path relative to it.
using Tree = std::map<std::string, Entry>;

Tree Survey(const fs::path& root) {
    Tree tree;
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(root)) {
        const fs::path& path = item.path();
        const fs::file_status status = fs::symlink_status(path);
        Entry entry;
        entry.type = status.type();
        entry.perms = status.permissions();
        if (entry.type == fs::file_type::regular) {
            entry.bytes = ReadBytes(Utf8(path.u8string()));
        } else if (entry.type == fs::file_type::symlink) {
            entry.link = Utf8(fs::read_symlink(path).u8string());
        }
#ifndef _WIN32
        struct stat facts {};
        EXPECT_EQ(::lstat(path.c_str(), &facts), 0) << path;
        entry.owner = facts.st_uid;
        entry.group = facts.st_gid;
        entry.names = facts.st_nlink;
        entry.inode = facts.st_ino;
#endif
        tree[Utf8(path.lexically_relative(root).generic_u8string())] = entry;
    }
    return tree;
}

// A new file, as the user creates it.
Entry NewFileOf([[maybe_unused]] const User& user) {
    Entry entry;
    entry.type = fs::file_type::regular;
    entry.perms = fs::perms(0666);
    entry.bytes = NewContents();
#ifndef _WIN32
    const mode_t mask = ::umask(0);
    ::umask(mask);
    entry.perms = fs::perms(0666 & ~mask);
    entry.owner = user.uid;
    entry.group = user.gid;
    entry.names = 1;
#endif
    return entry;
}

// The files a case sets up in its folder, owned by the user who is to save unless it says
// otherwise, and checks that can only be made after the save.
class Scene {
public:
    Scene(const TempFolder& folder, const User& user) : folder_(folder), user_(user) {
        GiveTo(folder.Path(), user);
    }
    ~Scene() {
        for (const std::function<void()>& check : checks_) {
            check();
        }
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The UTF-8 path of name, a path relative to the folder.
    std::string Path(const std::string& name) const {
        return folder_.File(std::u8string(name.begin(), name.end()));
    }
    fs::path At(const std::string& name) const { return PathOf(Path(name)); }

    void Folder(const std::string& name) {
        fs::create_directory(At(name));
        GiveTo(At(name), user_);
    }
    void File(const std::string& name, unsigned mode) {
        WriteBytes(Path(name), PreviousContents());
        GiveTo(At(name), user_);
        fs::permissions(At(name), fs::perms(mode));
    }
    void HardLink(const std::string& name, const std::string& existing) {
        fs::create_hard_link(At(existing), At(name));
    }
    // No new file can be made in the folder any more.
    void Seal(const std::string& name) { fs::permissions(At(name), fs::perms(0555)); }

#ifndef _WIN32
    void Link(const std::string& name, const std::string& target) {
        fs::create_symlink(target, At(name));
        GiveTo(At(name), user_);
    }
    void Own(const std::string& name, uid_t owner, gid_t group) {
        ASSERT_EQ(::lchown(At(name).c_str(), owner, group), 0);
    }
    // A FIFO with a reader, so that a save that wrongly opened it to write would not wait
    // for one; afterwards the reader must find nothing in it.
    void Fifo(const std::string& name) {
        ASSERT_EQ(::mkfifo(At(name).c_str(), 0666), 0);
        GiveTo(At(name), user_);
        const int reader = ::open(At(name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        checks_.push_back([reader] {
            char byte = 0;
            EXPECT_LE(::read(reader, &byte, 1), 0) << "the FIFO was written";
            ::close(reader);
        });
    }
    // The null device, which takes any bytes, under another name. A container may deny even
    // the superuser device nodes: the case is then skipped.
    void Device(const std::string& name) {
        if (::mknod(At(name).c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
            ASSERT_EQ(errno, EPERM);
            cannotBeMade = true;
            return;
        }
        GiveTo(At(name), user_);
    }
#endif

    // The scene needs what this system does not allow.
    bool cannotBeMade = false;

private:
    const TempFolder& folder_;
    User user_;
    std::vector<std::function<void()>> checks_;
};

enum class Outcome {
    Refused,
    // A new file is made.
    Created,
    // A new file takes the old one's place.
    Replaced,
    // The old file itself takes the bytes.
    InPlace,
};

struct SaveCase {
    const char* name;
    User user;
    // Sets up the folder and gives the name the save is given.
    std::function<std::string(Scene&)> build;
    Outcome outcome;
    // The names that hold the new bytes afterwards.
    std::vector<std::string> savedIn;
};

// Saves as the case's user and checks that exactly the case's names changed, and only as
// the outcome has it: the new bytes in each, its owner, group, mode and other names kept.
void SaveAndCheck(const SaveCase& c) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    Scene scene(folder, c.user);
    const std::string path = c.build(scene);
    if (scene.cannotBeMade) {
        GTEST_SKIP() << c.name << ": this system does not let the test set it up";
    }
    const Tree before = Survey(folder.Path());

    DiskFileSystem disk;
    bool saved = false;
    {
        const ActingAs acting(c.user);
        saved = disk.SaveFile(path, NewContents());
    }

    const Tree after = Survey(folder.Path());
    EXPECT_EQ(saved, c.outcome != Outcome::Refused);
    Tree expected = before;
    for (const std::string& name : c.savedIn) {
        Entry& entry = expected[name];
        if (c.outcome == Outcome::Created) {
            entry = NewFileOf(c.user);
        }
        entry.bytes = NewContents();
#ifndef _WIN32
        const ino_t inode = after.contains(name) ? after.at(name).inode : 0;
        if (c.outcome == Outcome::Replaced) {
            EXPECT_NE(inode, entry.inode) << name << " was written in place";
        }
        if (c.outcome != Outcome::InPlace) {
            entry.inode = inode;
        }
#endif
    }
    EXPECT_EQ(after, expected);
}

TEST(DiskSave, EachKindOfTargetIsReplacedWrittenInPlaceOrRefused) {
    const User user = TheUser();
    const std::string longName = std::string(251, 'n') + ".TVX";
    const std::string shorterName = std::string(239, 'n') + ".TVX";
    const SaveCase cases[] = {
        {"a new file",
         user,
         [](Scene& s) { return s.Path("Saved.TVX"); },
         Outcome::Created,
         {"Saved.TVX"}},
        {"a file only its owner may read and write",
         user,
         [](Scene& s) {
             s.File("Saved.TVX", 0600);
             return s.Path("Saved.TVX");
         },
         Outcome::Replaced,
         {"Saved.TVX"}},
        {"a read-only file",
         user,
         [](Scene& s) {
             s.File("Saved.TVX", 0444);
             return s.Path("Saved.TVX");
         },
         Outcome::Refused,
         {}},
        {"a read-only file in a folder the user cannot write",
         user,
         [](Scene& s) {
             s.Folder("sealed");
             s.File("sealed/Saved.TVX", 0444);
             s.Seal("sealed");
             return s.Path("sealed/Saved.TVX");
         },
         Outcome::Refused,
         {}},
        {"a file with a second name",
         user,
         [](Scene& s) {
             s.File("Saved.TVX", 0640);
             s.HardLink("Second.TVX", "Saved.TVX");
             return s.Path("Saved.TVX");
         },
         Outcome::InPlace,
         {"Saved.TVX", "Second.TVX"}},
        {"a folder",
         user,
         [](Scene& s) {
             s.Folder("Saved.TVX");
             return s.Path("Saved.TVX");
         },
         Outcome::Refused,
         {}},
        {"a name of 255 bytes",
         user,
         [&](Scene& s) {
             s.File(longName, 0644);
             return s.Path(longName);
         },
         Outcome::Replaced,
         {longName}},
        {"a name of 243 bytes",
         user,
         [&](Scene& s) {
             s.File(shorterName, 0644);
             return s.Path(shorterName);
         },
         Outcome::Replaced,
         {shorterName}},
#ifndef _WIN32
        {"a writable file in a folder the user cannot write",
         user,
         [](Scene& s) {
             s.Folder("sealed");
             s.File("sealed/Saved.TVX", 0640);
             s.Seal("sealed");
             return s.Path("sealed/Saved.TVX");
         },
         Outcome::InPlace,
         {"sealed/Saved.TVX"}},
        // The links lie in a folder that takes no new file, so only a temporary file beside
        // the file they lead to can replace it.
        {"a relative link",
         user,
         [](Scene& s) {
             s.Folder("files");
             s.File("files/Saved.TVX", 0640);
             s.Folder("links");
             s.Link("links/Saved.TVX", "../files/Saved.TVX");
             s.Seal("links");
             return s.Path("links/Saved.TVX");
         },
         Outcome::Replaced,
         {"files/Saved.TVX"}},
        {"an absolute link",
         user,
         [](Scene& s) {
             s.Folder("files");
             s.File("files/Saved.TVX", 0640);
             s.Folder("links");
             s.Link("links/Saved.TVX", s.At("files/Saved.TVX").string());
             s.Seal("links");
             return s.Path("links/Saved.TVX");
         },
         Outcome::Replaced,
         {"files/Saved.TVX"}},
        {"a link to a link",
         user,
         [](Scene& s) {
             s.Folder("files");
             s.File("files/Saved.TVX", 0640);
             s.Folder("links");
             s.Link("links/Middle.TVX", "../files/Saved.TVX");
             s.Link("links/Saved.TVX", "Middle.TVX");
             s.Seal("links");
             return s.Path("links/Saved.TVX");
         },
         Outcome::Replaced,
         {"files/Saved.TVX"}},
        // As writing through the link would, the save creates the file it leads to.
        {"a link to a missing file",
         user,
         [](Scene& s) {
             s.Folder("files");
             s.Link("Saved.TVX", "files/Missing.TVX");
             return s.Path("Saved.TVX");
         },
         Outcome::Created,
         {"files/Missing.TVX"}},
        {"a link to a device",
         user,
         [](Scene& s) {
             s.Link("Saved.TVX", "/dev/null");
             return s.Path("Saved.TVX");
         },
         Outcome::Refused,
         {}},
        {"a FIFO",
         user,
         [](Scene& s) {
             s.Fifo("Saved.TVX");
             return s.Path("Saved.TVX");
         },
         Outcome::Refused,
         {}},
#endif
    };
    for (const SaveCase& c : cases) {
        SaveAndCheck(c);
    }
}

// The cause a command gives for a file it cannot read is the system's own.
TEST(DiskRead, ReadRefusalNamesTheCauseAndReadsNothing) {
    const User user = TheUser();
    const struct {
        const char* name;
        std::function<std::string(Scene&)> build;
        int cause;
    } cases[] = {
        {"a readable file",
         [](Scene& s) {
             s.File("Saved.TVX", 0400);
             return s.Path("Saved.TVX");
         },
         0},
        {"a missing file", [](Scene& s) { return s.Path("Missing.TVX"); }, ENOENT},
        {"a file in a missing folder", [](Scene& s) { return s.Path("missing/Saved.TVX"); },
         ENOENT},
        {"a folder",
         [](Scene& s) {
             s.Folder("folder");
             return s.Path("folder");
         },
         EISDIR},
#ifndef _WIN32
        {"a file the user may not read",
         [](Scene& s) {
             s.File("Saved.TVX", 0200);
             return s.Path("Saved.TVX");
         },
         EACCES},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        Scene scene(folder, user);
        const std::string path = c.build(scene);
        const Tree before = Survey(folder.Path());
        DiskFileSystem disk;
        int cause = 0;
        {
            const ActingAs acting(user);
            cause = disk.ReadRefusal(path);
        }
        EXPECT_EQ(cause, c.cause);
        EXPECT_EQ(Survey(folder.Path()), before);
    }
}

#ifndef _WIN32

TEST(DiskSave, FilesOfOtherOwnersAndGroupsKeepThemAndDeviceNodesAreRefused) {
    if (!IsSuperuser()) {
        GTEST_SKIP() << "only the superuser can give files to other owners and groups, and make "
                        "device nodes";
    }
    constexpr uid_t Other = 4321;
    constexpr gid_t Group = 4242;
    const User superuser{0, 0, {}};
    const User nobody{Nobody, NoGroup, {}};
    const User nobodyInGroup{Nobody, NoGroup, {Group}};
    const SaveCase cases[] = {
        {"the superuser saving another user's file",
         superuser,
         [](Scene& s) {
             s.File("Saved.TVX", 0640);
             s.Own("Saved.TVX", Other, Other);
             return s.Path("Saved.TVX");
         },
         Outcome::Replaced,
         {"Saved.TVX"}},
        // Only the superuser may give a new file to another owner.
        {"a user saving another user's file in the user's folder",
         nobody,
         [](Scene& s) {
             s.File("Saved.TVX", 0666);
             s.Own("Saved.TVX", Other, Other);
             return s.Path("Saved.TVX");
         },
         Outcome::InPlace,
         {"Saved.TVX"}},
        {"a user saving a file of a group the user belongs to",
         nobodyInGroup,
         [](Scene& s) {
             s.File("Saved.TVX", 0660);
             s.Own("Saved.TVX", Nobody, Group);
             return s.Path("Saved.TVX");
         },
         Outcome::Replaced,
         {"Saved.TVX"}},
        {"a user saving a file of a group the user does not belong to",
         nobody,
         [](Scene& s) {
             s.File("Saved.TVX", 0660);
             s.Own("Saved.TVX", Nobody, Group);
             return s.Path("Saved.TVX");
         },
         Outcome::InPlace,
         {"Saved.TVX"}},
        {"a user saving over a device node in the user's folder",
         nobody,
         [](Scene& s) {
             s.Device("Saved.TVX");
             return s.Path("Saved.TVX");
         },
         Outcome::Refused,
         {}},
    };
    for (const SaveCase& c : cases) {
        SaveAndCheck(c);
    }
}

#endif

// Whether text is whole UTF-8 characters: each lead byte followed by as many continuation
// bytes as it announces.
bool IsUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<uint8_t>(text[i]);
        const std::size_t length = lead < 0x80   ? 1
                                   : lead < 0xC0 ? 0
                                   : lead < 0xE0 ? 2
                                   : lead < 0xF0 ? 3
                                   : lead < 0xF8 ? 4
                                                 : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

TEST(DiskSave, TemporaryNamesFitTheNameLimitAndEndOnAWholeCharacter) {
    constexpr std::size_t Limit = 255;
    // Every cut of a name this long falls within its characters somewhere past here.
    constexpr std::size_t Kept = 228;
    for (const std::u8string& character :
         {std::u8string(u8"n"), std::u8string(u8"\u00e9"), std::u8string(u8"\u20ac"),
          std::u8string(u8"\U0001F600")}) {
        // Names that start with 0 to 3 single bytes put the cut at every place in a character.
        for (std::size_t lead = 0; lead < 4; ++lead) {
            std::string name(lead, 'n');
            while (name.size() + character.size() <= Limit) {
                name += Utf8(character);
            }
            SCOPED_TRACE(name);
            TempFolder folder;
            const std::string path = folder.File(std::u8string(name.begin(), name.end()));
            WriteBytes(path, PreviousContents());
            DiskFileSystem disk;
            const std::optional<SaveTarget> target = disk.FindTarget(path);
            ASSERT_TRUE(target);

            // Named, as a save names it, so that the folder takes the name or refuses it.
            const NewTemp temp = disk.CreateTempBeside(*target);
            ASSERT_TRUE(temp.file);
            const std::optional<OutputFile> named = disk.Name(*temp.file);
            disk.Close(*temp.file);
            ASSERT_TRUE(named);
            const std::string tempName = Utf8(named->path.filename().u8string());
            EXPECT_TRUE(fs::is_regular_file(named->path));
            disk.Remove(*named);

            EXPECT_LE(tempName.size(), Limit);
            EXPECT_TRUE(IsUtf8(tempName)) << tempName;
            EXPECT_EQ(tempName.front(), '.');
            EXPECT_EQ(tempName.substr(1, Kept), name.substr(0, Kept));
        }
    }
}

#ifndef _WIN32

// Whether the file system of folder makes files without a name, where a save's new file
// stays out of sight until it is named.
bool MakesUnnamedFiles(const fs::path& folder) {
    const int descriptor = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        return false;
    }
    ::close(descriptor);
    return true;
}

#endif

// Whether the file at path is hidden from a listing of its folder.
bool Hidden(const fs::path& path) {
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
#else
    return path.filename().string().starts_with(".");
#endif
}

TEST(DiskSave, AFileBeingWrittenIsUnnamedOrHiddenAndTheSavedFileIsNot) {
    for (const bool unnamed : {true, false}) {
        for (const bool existing : {true, false}) {
            SCOPED_TRACE(std::string(existing ? "over a file" : "a new file") +
                         (unnamed ? "" : ", on a disk without unnamed files"));
            TempFolder folder;
            const std::string path = folder.File(u8"Saved.TVX");
            if (existing) {
                WriteBytes(path, PreviousContents());
            }
            const std::set<std::string> before = folder.Names();
            FailingFileSystem disk;
            disk.NoUnnamedFiles = !unnamed;
            const std::optional<SaveTarget> target = disk.FindTarget(path);
            ASSERT_TRUE(target);

            const NewTemp temp = disk.CreateTempBeside(*target);
            ASSERT_TRUE(temp.file);
            const std::set<std::string> during = folder.Names();
            const bool hidden = Hidden(temp.file->path);
            disk.Close(*temp.file);
            disk.Remove(*temp.file);
            if (temp.file->named) {
                EXPECT_EQ(during.size(), before.size() + 1);
                EXPECT_TRUE(hidden) << temp.file->path;
            } else {
                EXPECT_EQ(during, before);
            }
#ifdef _WIN32
            // Windows has no files without a name.
            EXPECT_TRUE(temp.file->named);
#else
            EXPECT_EQ(temp.file->named, !unnamed || !MakesUnnamedFiles(folder.Path()));
#endif

            ASSERT_TRUE(disk.SaveFile(path, NewContents()));
            EXPECT_EQ(folder.Names(), std::set<std::string>{"Saved.TVX"});
            EXPECT_EQ(ReadBytes(path), NewContents());
#ifdef _WIN32
            EXPECT_FALSE(Hidden(PathOf(path)));
#endif
        }
    }
}

// Keeps a file open as a running save does with its own, from which no other save may
// take it away.
class HeldOpen {
public:
    explicit HeldOpen(const fs::path& path) {
#ifdef _WIN32
        // Opened without letting others remove it, as Windows programs open files.
        file_ = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(file_, INVALID_HANDLE_VALUE) << path;
#else
        descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(descriptor_, 0) << path;
        EXPECT_EQ(::flock(descriptor_, LOCK_EX | LOCK_NB), 0) << path;
#endif
    }
    ~HeldOpen() {
#ifdef _WIN32
        CloseHandle(file_);
#else
        ::close(descriptor_);
#endif
    }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;

private:
#ifdef _WIN32
    HANDLE file_ = INVALID_HANDLE_VALUE;
#else
    int descriptor_ = -1;
#endif
};

TEST(DiskSave, ASaveRemovesTheLeftoversOfEarlierSavesOfTheSameFileAndNothingElse) {
    enum class Kind { File, HeldFile, Folder, Link, Fifo };
    struct Thing {
        std::string name;
        Kind kind;
        bool removed;
    };
    const std::vector<Thing> things = {
        {".Saved.TVX.0123abcd.tmp", Kind::File, true},
        {".Saved.TVX.ffffffff.tmp", Kind::File, true},
        {".Saved.TVX.11111111.tmp", Kind::HeldFile, false},
        {".Saved.TVX.22222222.tmp", Kind::Folder, false},
        {".Other.TVX.0123abcd.tmp", Kind::File, false},
        {".Saved.TVX.TVX.0123abcd.tmp", Kind::File, false},
        {"Saved.TVX.0123abcd.tmp", Kind::File, false},
        {".Saved.TVX.0123abcg.tmp", Kind::File, false},
        {".Saved.TVX.89ABCDEF.tmp", Kind::File, false},
        {".Saved.TVX.0123abc.tmp", Kind::File, false},
        {".Saved.TVX.0123abcde.tmp", Kind::File, false},
        {".Saved.TVX.0123abcd.tmp.TVX", Kind::File, false},
        {".Saved.TVX.0123abcd.TVX", Kind::File, false},
#ifndef _WIN32
        {".Saved.TVX.33333333.tmp", Kind::Link, false},
        {".Saved.TVX.44444444.tmp", Kind::Fifo, false},
#endif
    };
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "over a file" : "a new file");
        TempFolder folder;
        const std::string path = folder.File(u8"Saved.TVX");
        if (existing) {
            WriteBytes(path, PreviousContents());
        }
        // What a link among the leftovers leads to.
        const fs::path elsewhere = folder.Path() / "Elsewhere.TVX";
        WriteBytes(Utf8(elsewhere.u8string()), PreviousContents());
        std::set<std::string> kept = folder.Names();
        std::vector<std::unique_ptr<HeldOpen>> held;
        for (const Thing& thing : things) {
            const fs::path at = folder.Path() / thing.name;
            switch (thing.kind) {
            case Kind::File:
            case Kind::HeldFile:
                WriteBytes(Utf8(at.u8string()), PreviousContents());
                if (thing.kind == Kind::HeldFile) {
                    held.push_back(std::make_unique<HeldOpen>(at));
                }
                break;
            case Kind::Folder:
                fs::create_directory(at);
                break;
            case Kind::Link:
                fs::create_symlink(elsewhere.filename(), at);
                break;
            case Kind::Fifo:
#ifndef _WIN32
                ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
#endif
                break;
            }
            if (!thing.removed) {
                kept.insert(thing.name);
            }
        }
        kept.insert("Saved.TVX");

        DiskFileSystem disk;
        EXPECT_TRUE(disk.SaveFile(path, NewContents()));
        held.clear();

        EXPECT_EQ(folder.Names(), kept);
        EXPECT_EQ(ReadBytes(path), NewContents());
        EXPECT_EQ(ReadBytes(Utf8(elsewhere.u8string())), PreviousContents());
    }
}

#ifndef _WIN32

// The steps of a save, where a save can be killed.
enum class SaveStep {
    RemoveLeftovers,
    Create,
    OpenInPlace,
    Write,
    Flush,
    SetLength,
    Name,
    Close,
    Replace
};

const char* StepName(SaveStep step) {
    switch (step) {
    case SaveStep::RemoveLeftovers:
        return "removing leftovers";
    case SaveStep::Create:
        return "creating";
    case SaveStep::OpenInPlace:
        return "opening in place";
    case SaveStep::Write:
        return "writing";
    case SaveStep::Flush:
        return "flushing";
    case SaveStep::SetLength:
        return "cutting";
    case SaveStep::Name:
        return "naming";
    case SaveStep::Close:
        return "closing";
    case SaveStep::Replace:
        return "replacing";
    }
    return "?";
}

// How far a killed save got: the step it was killed before, how many bytes it had written
// and whether it had cut the file to its length.
struct Killed {
    SaveStep before = SaveStep::RemoveLeftovers;
    std::size_t written = 0;
    bool cut = false;
};

// The disk, with the process that saves killed before its killAt-th step (from 1), after it
// reported how far it got through report. Writes take WriteChunk bytes at most, so that a
// save can be killed halfway through its bytes.
class KillingFileSystem final : public DiskFileSystem {
public:
    static constexpr std::size_t WriteChunk = 100;

    KillingFileSystem(int killAt, int report, bool unnamed)
        : killAt_(killAt), report_(report), unnamed_(unnamed) {}

    void RemoveLeftovers(const SaveTarget& target) override {
        step(SaveStep::RemoveLeftovers);
        DiskFileSystem::RemoveLeftovers(target);
    }
    NewTemp CreateTempBeside(const SaveTarget& target) override {
        step(SaveStep::Create);
        return DiskFileSystem::CreateTempBeside(target);
    }
    std::optional<OutputFile> OpenInPlace(const SaveTarget& target) override {
        step(SaveStep::OpenInPlace);
        return DiskFileSystem::OpenInPlace(target);
    }
    std::optional<std::size_t> Write(const OutputFile& file,
                                     std::span<const uint8_t> bytes) override {
        step(SaveStep::Write);
        const auto taken =
            DiskFileSystem::Write(file, bytes.first(std::min(bytes.size(), WriteChunk)));
        killed_.written += taken.value_or(0);
        return taken;
    }
    bool Flush(const OutputFile& file) override {
        step(SaveStep::Flush);
        return DiskFileSystem::Flush(file);
    }
    bool SetLength(const OutputFile& file, std::uintmax_t size) override {
        step(SaveStep::SetLength);
        killed_.cut = DiskFileSystem::SetLength(file, size);
        return killed_.cut;
    }
    std::optional<OutputFile> Name(const OutputFile& file) override {
        step(SaveStep::Name);
        return DiskFileSystem::Name(file);
    }
    bool Close(const OutputFile& file) override {
        step(SaveStep::Close);
        return DiskFileSystem::Close(file);
    }
    bool Replace(const OutputFile& file, const SaveTarget& target) override {
        step(SaveStep::Replace);
        return DiskFileSystem::Replace(file, target);
    }

protected:
    int CreateUnnamed(const std::filesystem::path& folder, bool privately) override {
        if (!unnamed_) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return DiskFileSystem::CreateUnnamed(folder, privately);
    }

private:
    void step(SaveStep next) {
        if (++steps_ != killAt_) {
            return;
        }
        killed_.before = next;
        if (::write(report_, &killed_, sizeof killed_) == sizeof killed_) {
            ::raise(SIGKILL);
        }
        ::_exit(3);
    }

    int killAt_;
    int report_;
    bool unnamed_;
    int steps_ = 0;
    Killed killed_;
};

// Saves the new contents to path as user in a child process killed before its killAt-th
// step; how far it got, or nothing when it saved before that step came.
std::optional<Killed> SaveKilledAt(int killAt, const std::string& path, bool unnamed,
                                   const User& user) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe";
        return std::nullopt;
    }
    std::cout.flush();
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        ADD_FAILURE() << "no child process";
        return std::nullopt;
    }
    if (child == 0) {
        ::close(report[0]);
        const ActingAs acting(user);
        KillingFileSystem disk(killAt, report[1], unnamed);
        ::_exit(disk.SaveFile(path, NewContents()) ? 0 : 1);
    }
    ::close(report[1]);
    Killed killed;
    const ssize_t got = ::read(report[0], &killed, sizeof killed);
    ::close(report[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    if (got == static_cast<ssize_t>(sizeof killed)) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        return killed;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save failed: " << status;
    return std::nullopt;
}

struct KillCase {
    const char* name;
    // Sets up the folder and gives the name the save is given.
    std::function<std::string(Scene&)> build;
    // The folder holds the file's name, relative to the folder.
    std::string saved;
    // The save writes over the file; otherwise it replaces it.
    bool inPlace;
    // The disk makes files without a name.
    bool unnamed;
    // The other names of the file.
    std::vector<std::string> otherNames;
};

// The names in tree that are neither in known nor a folder.
std::vector<std::string> Strays(const Tree& tree, const std::set<std::string>& known) {
    std::vector<std::string> strays;
    for (const auto& [name, entry] : tree) {
        if (!known.contains(name) && entry.type != fs::file_type::directory) {
            strays.push_back(name);
        }
    }
    return strays;
}

// Kills a save of the case at each of its steps in turn, until one runs to its end, and
// checks what each kill leaves: the file's old or new contents, whole (when written in place,
// the new bytes over the start of the old, under every name), and a leftover only where the
// save had named its new file; then that the next save leaves the new contents and nothing
// else.
void KillAtEveryStep(const KillCase& c) {
    SCOPED_TRACE(c.name);
    const User user = TheUser();
    std::vector<SaveStep> reached;
    for (int killAt = 1;; ++killAt) {
        ASSERT_LT(killAt, 64) << "the save never ends";
        TempFolder folder;
        Scene scene(folder, user);
        const std::string path = c.build(scene);
        const Tree before = Survey(folder.Path());
        const std::optional<Bytes> previous =
            before.contains(c.saved) ? std::optional(before.at(c.saved).bytes) : std::nullopt;

        const bool unnamed = c.unnamed && MakesUnnamedFiles(folder.Path());
        if (c.unnamed && !unnamed && killAt == 1) {
            std::cout << "[   NOTE   ] this file system has no unnamed files\n";
        }
        const std::optional<Killed> killed = SaveKilledAt(killAt, path, c.unnamed, user);
        SCOPED_TRACE(killed ? std::string("killed before ") + StepName(killed->before) + " after " +
                                  std::to_string(killed->written) + " bytes"
                            : std::string("not killed"));
        if (killed) {
            reached.push_back(killed->before);
        }

        const Tree after = Survey(folder.Path());
        std::set<std::string> names = {c.saved};
        names.insert(c.otherNames.begin(), c.otherNames.end());
        std::optional<Bytes> expected = NewContents();
        // Written in place, the file is cut to its new length only once it holds all of the
        // new bytes.
        if (killed && c.inPlace && !killed->cut) {
            expected = Overwritten(*previous, NewContents(), {killed->written});
        } else if (killed && !c.inPlace) {
            expected = previous;
        }
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            EXPECT_EQ(after.contains(name), expected.has_value());
            if (after.contains(name) && expected) {
                EXPECT_EQ(after.at(name).bytes, *expected);
                EXPECT_EQ(after.at(name).inode, after.at(c.saved).inode);
            }
        }
        // A new file leaves a name behind only between its naming and its replacing the old.
        const bool named =
            killed && !c.inPlace &&
            (unnamed ? killed->before == SaveStep::Close || killed->before == SaveStep::Replace
                     : killed->before != SaveStep::RemoveLeftovers &&
                           killed->before != SaveStep::Create);
        const std::vector<std::string> strays = Strays(after, names);
        EXPECT_EQ(strays.size(), named ? 1U : 0U);
        // Appended rather than "." + name, which the optimiser's overlap check misreads.
        std::string hidden = ".";
        hidden += PathOf(c.saved).filename().string().substr(0, 200);
        for (const std::string& stray : strays) {
            const std::string name = PathOf(stray).filename().string();
            EXPECT_TRUE(name.starts_with(hidden)) << stray;
            EXPECT_TRUE(name.ends_with(".tmp")) << stray;
        }

        FailingFileSystem disk;
        disk.NoUnnamedFiles = !c.unnamed;
        {
            const ActingAs acting(user);
            EXPECT_TRUE(disk.SaveFile(path, NewContents()));
        }
        const Tree next = Survey(folder.Path());
        EXPECT_TRUE(Strays(next, names).empty());
        for (const std::string& name : names) {
            EXPECT_TRUE(next.contains(name) && next.at(name).bytes == NewContents()) << name;
        }
        if (!killed) {
            break;
        }
    }
    // Every step was reached, each write among them.
    const auto count = [&](SaveStep step) {
        return std::count(reached.begin(), reached.end(), step);
    };
    EXPECT_EQ(count(SaveStep::Write),
              static_cast<long>((NewContents().size() + KillingFileSystem::WriteChunk - 1) /
                                KillingFileSystem::WriteChunk));
    EXPECT_EQ(count(c.inPlace ? SaveStep::SetLength : SaveStep::Name), 1);
}

TEST(DiskSave, ASaveKilledAtAnyStepLeavesAWholeFileAndTheNextSaveLeavesNothingElse) {
    const std::string longName = std::string(251, 'n') + ".TVX";
    const auto file = [](const std::string& name) {
        return [name](Scene& s) {
            s.File(name, 0640);
            return s.Path(name);
        };
    };
    const auto missing = [](Scene& s) { return s.Path("Saved.TVX"); };
    const KillCase cases[] = {
        {"a file replaced", file("Saved.TVX"), "Saved.TVX", false, true, {}},
        {"a file replaced on a disk without unnamed files",
         file("Saved.TVX"),
         "Saved.TVX",
         false,
         false,
         {}},
        {"a new file", missing, "Saved.TVX", false, true, {}},
        {"a new file on a disk without unnamed files", missing, "Saved.TVX", false, false, {}},
        {"a name of 255 bytes on a disk without unnamed files",
         file(longName),
         longName,
         false,
         false,
         {}},
        {"a file with a second name",
         [](Scene& s) {
             s.File("Saved.TVX", 0640);
             s.HardLink("Second.TVX", "Saved.TVX");
             return s.Path("Saved.TVX");
         },
         "Saved.TVX",
         true,
         true,
         {"Second.TVX"}},
        {"a file in a folder the user cannot write",
         [](Scene& s) {
             s.Folder("sealed");
             s.File("sealed/Saved.TVX", 0640);
             s.Seal("sealed");
             return s.Path("sealed/Saved.TVX");
         },
         "sealed/Saved.TVX",
         true,
         true,
         {}},
    };
    for (const KillCase& c : cases) {
        KillAtEveryStep(c);
    }
}

// Extended attributes are a Linux matter here.
#ifdef __linux__

// The value of the extended attribute name of the file at path; nothing when it has none.
std::optional<std::string> Attribute(const fs::path& path, const std::string& name) {
    std::string value(4096, '\0');
    const ssize_t size = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
    if (size < 0) {
        return std::nullopt;
    }
    value.resize(static_cast<std::size_t>(size));
    return value;
}

bool SetAttribute(const fs::path& path, const std::string& name, const std::string& value) {
    return ::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

// An access ACL as the kernel stores it: the file's owner may read and write, user Reader
// and the file's group may read, others nothing.
std::string ReadableByOneMoreUser(uid_t reader) {
    struct Entry {
        uint16_t tag;
        uint16_t perms;
        uint32_t id;
    };
    constexpr uint32_t Version = 2;
    constexpr uint32_t NoId = 0xFFFFFFFF;
    const Entry entries[] = {
        {0x01, 6, NoId},   // the owner
        {0x02, 4, reader}, // a named user
        {0x04, 4, NoId},   // the group
        {0x10, 4, NoId},   // the mask
        {0x20, 0, NoId},   // others
    };
    std::string acl(reinterpret_cast<const char*>(&Version), sizeof Version);
    acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return acl;
}

constexpr const char* AclName = "system.posix_acl_access";

// A folder whose file system keeps user attributes: the system's temporary folder, or else
// the working folder (the build folder under ctest); nothing when neither does.
std::unique_ptr<TempFolder> FolderWithAttributes() {
    for (const fs::path& parent : {fs::temp_directory_path(), fs::current_path()}) {
        auto folder = std::make_unique<TempFolder>(parent);
        const std::string probe = folder->File(u8"probe");
        WriteBytes(probe, PreviousContents());
        const bool kept = SetAttribute(PathOf(probe), "user.probe", "1");
        fs::remove(PathOf(probe));
        if (kept) {
            return folder;
        }
    }
    return nullptr;
}

TEST(DiskSave, TheNewFileTakesTheExtendedAttributesAndTheAclOfTheOldOne) {
    constexpr uid_t Reader = 4321;
    struct Case {
        const char* name;
        bool unnamed;
        // Attributes of the namespaces only the system and the administrator may set, which
        // the superuser gives the file before the user saves it.
        bool systemAttributes;
    };
    const Case cases[] = {
        {"through an unnamed file", true, false},
        {"on a disk without unnamed files", false, false},
        {"with attributes the user may not set", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.systemAttributes && !IsSuperuser()) {
            std::cout << "[   SKIP   ] only the superuser can set system attributes\n";
            continue;
        }
        const std::unique_ptr<TempFolder> folder = FolderWithAttributes();
        if (!folder) {
            GTEST_SKIP() << "neither the temporary nor the working folder keeps user attributes";
        }
        const User user = TheUser();
        Scene scene(*folder, user);
        scene.File("Saved.TVX", 0640);
        const fs::path path = scene.At("Saved.TVX");
        ASSERT_TRUE(SetAttribute(path, "user.tarvex.note", "kept"));
        const bool acl = SetAttribute(path, AclName, ReadableByOneMoreUser(Reader));
        if (!acl) {
            ASSERT_EQ(errno, EOPNOTSUPP);
            std::cout << "[   NOTE   ] this file system has no ACLs\n";
        }
        if (c.systemAttributes) {
            ASSERT_TRUE(SetAttribute(path, "trusted.tarvex", "administrator"));
            if (!SetAttribute(path, "security.tarvex", "system")) {
                std::cout << "[   NOTE   ] this system keeps no security.tarvex attribute\n";
            }
        }
        const std::optional<std::string> aclBefore = Attribute(path, AclName);
        const Tree before = Survey(folder->Path());

        FailingFileSystem disk;
        disk.NoUnnamedFiles = !c.unnamed;
        {
            const ActingAs acting(user);
            EXPECT_TRUE(disk.SaveFile(scene.Path("Saved.TVX"), NewContents()));
        }

        const Tree after = Survey(folder->Path());
        ASSERT_TRUE(after.contains("Saved.TVX"));
        EXPECT_NE(after.at("Saved.TVX").inode, before.at("Saved.TVX").inode) << "written in place";
        EXPECT_EQ(after.at("Saved.TVX").bytes, NewContents());
        EXPECT_EQ(after.at("Saved.TVX").perms, before.at("Saved.TVX").perms);
        EXPECT_EQ(after.size(), before.size());
        EXPECT_EQ(Attribute(path, "user.tarvex.note"), std::optional<std::string>("kept"));
        if (acl) {
            EXPECT_EQ(Attribute(path, AclName), aclBefore);
        }
    }
}

#endif

#endif

} // namespace
} // namespace tarvex
