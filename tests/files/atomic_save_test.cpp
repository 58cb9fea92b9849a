#include "file_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>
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

// Saves the edited model into a folder holding previous (or nothing) while the disk fails,
// and checks that the failure is reported, that no other file is left and, when the failure
// came before the file was written, that it holds what it did.
void SaveFailsAndLeavesNoOtherFile(Session& s, const TempFolder& folder,
                                   const std::optional<Bytes>& previous, bool keepsPrevious) {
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
        if (keepsPrevious) {
            EXPECT_EQ(ReadBytes(path), *previous);
        }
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
    struct Case {
        const char* name;
        Step step;
        // The folder takes no new file, so the save writes over the file itself.
        bool inPlace;
        // The step fails before the file itself is written.
        bool keepsPrevious;
    };
    const Case cases[] = {
        {"finding the file", Step::FindTarget, false, true},
        {"creating the temporary file", Step::CreateTemp, false, true},
        {"writing, after part of the bytes", Step::Write, false, true},
        {"flushing", Step::Flush, false, true},
        {"closing", Step::Close, false, true},
        {"replacing", Step::Replace, false, true},
        {"opening the file in place", Step::OpenInPlace, true, true},
        {"writing in place, after part of the bytes", Step::Write, true, false},
        {"flushing in place", Step::Flush, true, false},
        {"closing in place", Step::Close, true, false},
    };
    for (const Case& c : cases) {
        for (const std::optional<Bytes>& previous :
             {std::optional(PreviousContents()), std::optional<Bytes>()}) {
            SCOPED_TRACE(std::string(c.name) + (previous ? ", over a file" : ", no file before"));
            TempFolder folder;
            Session s;
            s.disk.FailAt = c.step;
            s.disk.FolderRefusesNewFiles = c.inPlace;

            SaveFailsAndLeavesNoOtherFile(s, folder, previous, c.keepsPrevious);
            // With no file to write over, a folder that takes no new file ends the save first.
            EXPECT_EQ(s.disk.Failed, previous || !c.inPlace);

            if (!previous) {
                s.disk.FolderRefusesNewFiles = false;
            }
            NextSaveSucceeds(s, folder);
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

            const NewTemp temp = disk.CreateTempBeside(*target);
            ASSERT_TRUE(temp.file);
            const std::string tempName = Utf8(temp.file->path.filename().u8string());
            disk.Close(*temp.file);
            disk.Remove(*temp.file);

            EXPECT_LE(tempName.size(), Limit);
            EXPECT_TRUE(IsUtf8(tempName)) << tempName;
            EXPECT_EQ(tempName.substr(0, Kept), name.substr(0, Kept));
        }
    }
}

} // namespace
} // namespace tarvex
