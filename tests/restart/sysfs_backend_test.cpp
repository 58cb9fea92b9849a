// The Linux restart on a device list and device nodes built in a scratch folder. The nodes
// there are plain files, which refuse a USB reset, so restarts go by authorization unless
// a test lets a reset work.
#include "restart/sysfs_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace tarvex::restart {
namespace {

namespace fs = std::filesystem;

// This text stands nowhere in the tree; the restarter composes the id it is matched with from
// idVendor and idProduct.
const char* const Fragment = "vid_04b4&pid_6148";

// Owns a scratch folder with the device list under sys and the nodes under dev. It cannot be
// copied, because the destructor of one copy would delete the folder the other still uses.
class FakeUsbTree {
public:
    FakeUsbTree() {
        std::random_device entropy;
        do {
            // create_directory returns false for a folder that already exists, so the loop draws
            // another number until the folder is this tree's own; other errors throw and end the
            // test.
            root_ = fs::temp_directory_path() / ("tarvex-usb-" + std::to_string(entropy()));
        } while (!fs::create_directory(root_));
        fs::create_directories(root_ / "sys");
        fs::create_directories(root_ / "dev");
    }
    ~FakeUsbTree() {
        std::error_code error;
        // The overload with an error code is used because an exception must not leave a
        // destructor.
        fs::remove_all(root_, error);
    }
    FakeUsbTree(const FakeUsbTree&) = delete;
    FakeUsbTree& operator=(const FakeUsbTree&) = delete;

    const fs::path& Root() const { return root_; }
    SysfsRoots Roots() const { return {root_ / "sys", root_ / "dev"}; }

    // A device with its attributes as the kernel shows them, authorized, and with a node
    // under the device nodes when node is set.
    void AddDevice(const std::string& name, const std::string& vendor, const std::string& product,
                   const std::string& bus, const std::string& address, bool node = true) {
        const std::string folder = "sys/" + name + "/";
        Write(folder + "idVendor", vendor + "\n");
        Write(folder + "idProduct", product + "\n");
        Write(folder + "bcdDevice", "0100\n");
        Write(folder + "busnum", bus + "\n");
        Write(folder + "devnum", address + "\n");
        // The line break matters to the tests: the restart writes "1" without one, so "1\n"
        // afterwards shows a file that was not touched.
        Write(folder + "authorized", "1\n");
        if (node) {
            // Bus "1" and address "4" give dev/001/004, while the attributes above keep the
            // numbers unpadded, so the restarter has to do the padding itself.
            Write("dev/" + Padded(bus) + "/" + Padded(address), "node");
        }
    }
    // An interface gets no vendor, product or address of its own; these come from the device named
    // before the colon, so "1-2:1.0" needs "1-2" to describe it.
    void AddInterface(const std::string& name, const std::string& number) {
        Write("sys/" + name + "/bInterfaceNumber", number + "\n");
        Write("sys/" + name + "/authorized", "1\n");
    }

    void Write(const std::string& file, const std::string& text) const {
        fs::create_directories((root_ / file).parent_path());
        std::ofstream out(root_ / file, std::ios::binary | std::ios::trunc);
        out << text;
        // ASSERT needs a function returning void, and it ends this function alone: the calling
        // test goes on, though marked as failed.
        ASSERT_TRUE(out.good()) << file;
    }
    // A missing file reads as an empty string, so tests that care about the difference ask Exists.
    std::string Read(const std::string& file) const {
        std::ifstream in(root_ / file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Exists(const std::string& file) const { return fs::exists(root_ / file); }

private:
    static std::string Padded(const std::string& number) {
        // Pads to three digits: "4" becomes "004" and "117" stays. The min keeps the unsigned
        // subtraction from wrapping for a number of more than three digits.
        return std::string(3 - std::min<std::size_t>(number.size(), 3), '0') + number;
    }

    fs::path root_;
};

// The system's controls, each call written down with its path in the tree; a reset works
// on the nodes in Resettable, as it would on a real device.
class RecordingControl final : public DeviceControl {
public:
    // Keeps a reference, so the tree has to be declared before the control and outlive it.
    explicit RecordingControl(const FakeUsbTree& tree) : tree_(tree) {}

    // Resets and writes share one list, which lets a test check their order against each other.
    std::vector<std::string> Calls;
    std::set<std::string> Resettable;

    bool Reset(const fs::path& node) override {
        const std::string name = InTree(node);
        Calls.push_back("reset " + name);
        // The real reset is tried for nodes that are not listed. The call is already written down
        // by then, so failed attempts show as well.
        return Resettable.contains(name) || DeviceControl::Reset(node);
    }
    bool WriteAttribute(const fs::path& attribute, std::string_view value) override {
        Calls.push_back("write " + InTree(attribute) + " " + std::string(value));
        // The write really takes place, so tests can check the files besides the calls.
        return DeviceControl::WriteAttribute(attribute, value);
    }

private:
    std::string InTree(const fs::path& path) const {
        // Works on the text of the path without touching the disk, so it also names nodes that do
        // not exist; generic_string gives forward slashes on any system.
        return path.lexically_relative(tree_.Root()).generic_string();
    }

    const FakeUsbTree& tree_;
};

// Names are ordered as text, so "1-10" comes before "1-2". It has no node, yet it is restarted and
// counted, because a failed reset leads on to the authorization.
TEST(SysfsRestart, RestartsMatchingDevicesInNameOrderByAuthorization) {
    FakeUsbTree tree;
    tree.AddDevice("1-2", "04b4", "6148", "1", "4");
    tree.AddInterface("1-2:1.0", "00");
    tree.AddDevice("1-10", "04b4", "6148", "1", "9", false);
    tree.AddDevice("3-1", "04b4", "6148", "3", "2");
    tree.AddDevice("1-1.4", "04b4", "6149", "1", "7");
    tree.AddDevice("2-1", "04b5", "6148", "2", "3");
    tree.AddDevice("usb1", "1d6b", "0002", "1", "1");
    RecordingControl control(tree);

    EXPECT_EQ(SysfsRestarter(tree.Roots(), control).RestartMatchingDevices(Fragment), 3);

    // For each device a reset comes first, then 0 to take the authorization away and 1 to give it
    // back; all three steps are done before the next device begins.
    const std::vector<std::string> calls = {
        "reset dev/001/009", "write sys/1-10/authorized 0", "write sys/1-10/authorized 1",
        "reset dev/001/004", "write sys/1-2/authorized 0",  "write sys/1-2/authorized 1",
        "reset dev/003/002", "write sys/3-1/authorized 0",  "write sys/3-1/authorized 1",
    };
    EXPECT_EQ(control.Calls, calls);
    for (const char* restarted : {"1-10", "1-2", "3-1"}) {
        EXPECT_EQ(tree.Read("sys/" + std::string(restarted) + "/authorized"), "1") << restarted;
    }
    for (const char* untouched : {"1-2:1.0", "1-1.4", "2-1", "usb1"}) {
        EXPECT_EQ(tree.Read("sys/" + std::string(untouched) + "/authorized"), "1\n") << untouched;
    }
    EXPECT_EQ(tree.Read("dev/001/004"), "node");
    // The failed reset must not have created the node it was looking for.
    EXPECT_FALSE(tree.Exists("dev/001/009"));
}

TEST(SysfsRestart, AWorkingResetLeavesTheAuthorizationAlone) {
    FakeUsbTree tree;
    tree.AddDevice("1-2", "04b4", "6148", "1", "4");
    RecordingControl control(tree);
    control.Resettable = {"dev/001/004"};

    EXPECT_EQ(SysfsRestarter(tree.Roots(), control).RestartMatchingDevices(Fragment), 1);

    EXPECT_EQ(control.Calls, std::vector<std::string>{"reset dev/001/004"});
    EXPECT_EQ(tree.Read("sys/1-2/authorized"), "1\n");
}

TEST(SysfsRestart, ADeviceThatCannotBeRestartedIsNotCounted) {
    FakeUsbTree tree;
    tree.AddDevice("1-2", "04b4", "6148", "1", "4", false);
    // Without a node and without this file, both ways of restarting fail.
    fs::remove(tree.Root() / "sys/1-2/authorized");
    RecordingControl control(tree);

    EXPECT_EQ(SysfsRestarter(tree.Roots(), control).RestartMatchingDevices(Fragment), 0);

    // Once writing 0 has failed, 1 is not tried.
    const std::vector<std::string> calls = {"reset dev/001/004", "write sys/1-2/authorized 0"};
    EXPECT_EQ(control.Calls, calls);
    EXPECT_FALSE(tree.Exists("sys/1-2/authorized"));
    EXPECT_FALSE(tree.Exists("dev/001/004"));
}

TEST(SysfsRestart, EntriesWithAnUnreadableAttributeArePassedOver) {
    enum class Damage { Missing, Folder, Text };
    struct Case {
        const char* attribute;
        Damage damage;
        std::string text;
    };
    // Covers files that are absent, unreadable or not a plain number: a letter outside the hex
    // digits, an empty line, two numbers, five digits where four is the most, and a 0x prefix.
    const std::vector<Case> cases = {
        {"idVendor", Damage::Missing, ""},     {"idProduct", Damage::Folder, ""},
        {"bcdDevice", Damage::Text, "01g0\n"}, {"busnum", Damage::Missing, ""},
        {"devnum", Damage::Text, "\n"},        {"devnum", Damage::Text, "4 5\n"},
        {"idVendor", Damage::Text, "104b4\n"}, {"idVendor", Damage::Text, "0x04b4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + " " + c.text);
        FakeUsbTree tree;
        // The damaged entry comes first in name order, so the restart of 1-2 shows that the search
        // goes on past it.
        tree.AddDevice("1-1", "04b4", "6148", "1", "3");
        tree.AddDevice("1-2", "04b4", "6148", "1", "4");
        const std::string attribute = "sys/1-1/" + std::string(c.attribute);
        // The intact attribute has to go in each case: for Missing that is the whole damage, and
        // for Folder the name must be free before a folder can take it.
        fs::remove(tree.Root() / attribute);
        if (c.damage == Damage::Folder) {
            fs::create_directory(tree.Root() / attribute);
        } else if (c.damage == Damage::Text) {
            tree.Write(attribute, c.text);
        }
        RecordingControl control(tree);

        EXPECT_EQ(SysfsRestarter(tree.Roots(), control).RestartMatchingDevices(Fragment), 1);

        const std::vector<std::string> calls = {"reset dev/001/004", "write sys/1-2/authorized 0",
                                                "write sys/1-2/authorized 1"};
        EXPECT_EQ(control.Calls, calls);
        EXPECT_EQ(tree.Read("sys/1-1/authorized"), "1\n");
    }
}

TEST(SysfsRestart, WithoutADeviceListNothingIsRestarted) {
    FakeUsbTree tree;
    RecordingControl control(tree);
    SysfsRoots roots = tree.Roots();
    // Points at a folder that was never created, so the listing itself fails; the result is 0
    // rather than an exception.
    roots.Devices /= "missing";

    EXPECT_EQ(SysfsRestarter(roots, control).RestartMatchingDevices(Fragment), 0);
    EXPECT_TRUE(control.Calls.empty());
}

TEST(SysfsRestart, DescribesEntriesWithTheIdsWindowsReports) {
    FakeUsbTree tree;
    tree.AddDevice("1-2", "04b4", "6148", "1", "4");
    tree.AddInterface("1-2:1.1", "0a");
    tree.AddDevice("12-1", "abcd", "00ff", "12", "117");
    tree.Write("sys/12-1/bcdDevice", "2\n");
    tree.AddInterface("1-2:1.2", "");
    struct Case {
        std::string name;
        std::optional<std::string> ids; // each with its zero; zeros fill the rest of the buffer
        std::string node;
        std::string authorized;
    };
    // The explicit lengths keep the zeros inside the literals, 31 + 22 = 53 and 37 + 28 = 65;
    // without them the string would end at the first zero. Hex digits come out in upper case and a
    // short revision is filled up, "2" to REV_0002. An interface gets the node and authorization
    // of its device.
    const std::vector<Case> cases = {
        {"1-2", std::string("USB\\VID_04B4&PID_6148&REV_0100\0USB\\VID_04B4&PID_6148\0", 53),
         "dev/001/004", "sys/1-2/authorized"},
        {"1-2:1.1",
         std::string("USB\\VID_04B4&PID_6148&REV_0100&MI_0A\0USB\\VID_04B4&PID_6148&MI_0A\0", 65),
         "dev/001/004", "sys/1-2/authorized"},
        {"12-1", std::string("USB\\VID_ABCD&PID_00FF&REV_0002\0USB\\VID_ABCD&PID_00FF\0", 53),
         "dev/012/117", "sys/12-1/authorized"},
        {"1-2:1.2", std::nullopt, "", ""},
        {"9-9", std::nullopt, "", ""},
    };
    DeviceControl control;
    const SysfsRestarter restarter(tree.Roots(), control);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entry = restarter.Describe(c.name);
        // Has to be an ASSERT: it guarantees that c.ids holds a value wherever entry does, which
        // the lines below rely on.
        ASSERT_EQ(entry.has_value(), c.ids.has_value());
        if (!entry) {
            continue;
        }
        std::string padded = *c.ids;
        // Compares the buffer to its last byte, so anything left behind after the ids would show.
        padded.resize(HardwareIdBufferSize, '\0');
        EXPECT_EQ(std::string(entry->Ids.data(), entry->Ids.size()), padded);
        EXPECT_EQ(entry->Node, tree.Root() / c.node);
        EXPECT_EQ(entry->Authorized, tree.Root() / c.authorized);
    }
}

TEST(SysfsRestart, SystemControlsUseOnlyWhatExists) {
    FakeUsbTree tree;
    tree.Write("attribute", "1\n");
    tree.Write("node", "node");
    fs::create_directory(tree.Root() / "folder");
    DeviceControl control;

    EXPECT_TRUE(control.WriteAttribute(tree.Root() / "attribute", "0"));
    // The new value replaces the old content altogether; nothing of "1\n" remains.
    EXPECT_EQ(tree.Read("attribute"), "0");
    EXPECT_FALSE(control.WriteAttribute(tree.Root() / "missing", "0"));
    EXPECT_FALSE(tree.Exists("missing"));
    EXPECT_FALSE(control.WriteAttribute(tree.Root() / "folder", "0"));

    EXPECT_FALSE(control.Reset(tree.Root() / "node"));
    // A refused reset leaves the content of the file as it was.
    EXPECT_EQ(tree.Read("node"), "node");
    EXPECT_FALSE(control.Reset(tree.Root() / "missing"));
    EXPECT_FALSE(tree.Exists("missing"));
}

} // namespace
} // namespace tarvex::restart
