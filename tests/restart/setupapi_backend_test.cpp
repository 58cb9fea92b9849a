// The SetupAPI restart against a fake of the calls it makes: which devices it restarts, what
// it asks of SetupAPI in what order, and the parameter block the class installer gets.
#include "restart/setupapi_backend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace tarvex::restart {
namespace {

// Must stay lower case: the match lowers the device's id but takes the fragment as given, so an
// upper-case fragment would match none of these devices.
const char* const Fragment = "vid_04b4&pid_6148";
const std::vector<std::string> Device6148 = {"USB\\VID_04B4&PID_6148&REV_0100",
                                             "USB\\VID_04B4&PID_6148"};

// One device and the calls that are to fail for it. The tests fill it by position, so {Device6148,
// false, false, true} sets paramsFail; a new flag belongs at the end, or those lists change their
// meaning.
struct FakeDevice {
    std::vector<std::string> ids;
    bool enumFails = false; // the set ends before this device
    bool propertyFails = false;
    bool paramsFail = false;
    bool installerFails = false;
};

// The arguments of one GetClassDevs call in a form that outlives it: the pointers are reduced to
// whether they were given, and the enumerator is copied, with null kept as an empty string.
struct ClassDevsRequest {
    bool classGiven;
    std::string enumerator;
    bool windowGiven;
    DWORD flags;
};

// A device set that answers like SetupAPI: entries identified by their DevInst, which the
// fake numbers from 0; a property list too long for the buffer refused.
class FakeSetupApi {
public:
    // A device's position here is its DevInst, so changing the list between enumeration and a
    // later call would make an entry point at another device.
    std::vector<FakeDevice> devices;
    bool noSet = false;

    // Every call on an entry, in order: "enum 0", "hwid 0", "params 0", "install 0".
    std::vector<std::string> calls;
    // Holds the latest request and stays empty until GetClassDevs is called, which lets a test
    // tell "not asked" from "asked with nulls".
    std::optional<ClassDevsRequest> classDevs;
    // The bytes of every parameter block handed to SetClassInstallParams.
    std::vector<std::vector<unsigned char>> parameters;
    int destroyed = 0;
    // Anything that real SetupAPI would have refused outright.
    std::vector<std::string> misuse;

    // The fake's own address serves as the handle. It is compared but not dereferenced, so a
    // handle from elsewhere shows up as misuse.
    HDEVINFO Set() { return reinterpret_cast<HDEVINFO>(this); }

    HDEVINFO GetClassDevs(const GUID* guid, PCSTR enumerator, HWND window, DWORD flags) {
        classDevs = ClassDevsRequest{guid != nullptr, enumerator ? enumerator : "",
                                     window != nullptr, flags};
        return noSet ? INVALID_HANDLE_VALUE : Set();
    }
    BOOL EnumDeviceInfo(HDEVINFO set, DWORD index, PSP_DEVINFO_DATA entry) {
        // Written down before any check, so the question that ends the enumeration is in the list
        // too: one device gives "enum 0" and later "enum 1".
        calls.push_back("enum " + std::to_string(index));
        if (!Valid(set, entry)) {
            return FALSE;
        }
        // A device with enumFails answers just like the end of the list. With it set on the second
        // of three devices, index 1 is refused and the third is not reached.
        if (index >= devices.size() || devices[index].enumFails) {
            SetLastError(ERROR_NO_MORE_ITEMS);
            return FALSE;
        }
        // The later calls find their device by this number, so an entry has to come from a
        // successful enumeration.
        entry->DevInst = index;
        return TRUE;
    }
    BOOL GetProperty(HDEVINFO set, PSP_DEVINFO_DATA entry, DWORD property, PBYTE buffer, DWORD size,
                     PDWORD required) {
        const FakeDevice* device = Entry(set, entry);
        if (device == nullptr) {
            return FALSE;
        }
        // Recorded once the entry has proved valid but before the property is looked at, so a
        // failed read still counts as a call.
        calls.push_back("hwid " + std::to_string(entry->DevInst));
        if (property != SPDRP_HARDWAREID || device->propertyFails) {
            SetLastError(ERROR_INVALID_DATA);
            return FALSE;
        }
        std::string list;
        for (const std::string& id : device->ids) {
            list += id;
            list += '\0';
        }
        // An empty string closes the list. For Device6148 that makes 31 + 22 + 1 = 54 bytes.
        list += '\0';
        if (required != nullptr) {
            *required = static_cast<DWORD>(list.size());
        }
        // A list that is too long is refused whole and the caller's buffer stays as it was. The
        // required size has been reported by then, as SetupAPI does it.
        if (list.size() > size) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        std::memcpy(buffer, list.data(), list.size());
        return TRUE;
    }
    BOOL SetParams(HDEVINFO set, PSP_DEVINFO_DATA entry, PSP_CLASSINSTALL_HEADER params,
                   DWORD size) {
        const FakeDevice* device = Entry(set, entry);
        if (device == nullptr) {
            return FALSE;
        }
        calls.push_back("params " + std::to_string(entry->DevInst));
        // The block belongs to the caller and may be gone after the call, so its bytes are copied.
        // This happens even when paramsFail refuses them.
        const auto* bytes = reinterpret_cast<const unsigned char*>(params);
        parameters.emplace_back(bytes, bytes + size);
        return device->paramsFail ? FALSE : TRUE;
    }
    BOOL CallInstaller(DI_FUNCTION function, HDEVINFO set, PSP_DEVINFO_DATA entry) {
        const FakeDevice* device = Entry(set, entry);
        if (device == nullptr) {
            return FALSE;
        }
        calls.push_back("install " + std::to_string(entry->DevInst));
        // A wrong function does not fail the call; it is noted, and the fixture's destructor turns
        // the note into a test failure.
        if (function != DIF_PROPERTYCHANGE) {
            misuse.push_back("installer function " + std::to_string(function));
        }
        return device->installerFails ? FALSE : TRUE;
    }
    BOOL Destroy(HDEVINFO set) {
        if (set != Set()) {
            misuse.push_back("destroyed a set not handed out");
            return FALSE;
        }
        // Counts successful releases alone; a foreign handle is noted as misuse instead.
        ++destroyed;
        return TRUE;
    }

private:
    bool Valid(HDEVINFO set, PSP_DEVINFO_DATA entry) {
        // SetupAPI requires the caller to fill in cbSize before it passes an entry, so an entry
        // without it is refused here as well.
        if (set != Set() || entry == nullptr || entry->cbSize != sizeof(SP_DEVINFO_DATA)) {
            misuse.push_back("bad set or entry");
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        return true;
    }
    // The device behind an entry, or null after noting the misuse. Valid runs first, so DevInst is
    // not read through a null entry.
    const FakeDevice* Entry(HDEVINFO set, PSP_DEVINFO_DATA entry) {
        if (!Valid(set, entry) || entry->DevInst >= devices.size()) {
            misuse.push_back("entry not enumerated");
            return nullptr;
        }
        return &devices[entry->DevInst];
    }
};

// SetupAPI's calls carry nothing of the caller's, so the functions bound in place of them
// reach the running test's fake through this pointer, which the fixture sets and clears.
FakeSetupApi* Active = nullptr;

// These wrappers need WINAPI and the exact parameter lists, because they are called through the
// function pointers in SetupApi; on 32-bit x86 a different calling convention would corrupt the
// stack.
HDEVINFO WINAPI FakeGetClassDevs(const GUID* guid, PCSTR enumerator, HWND window, DWORD flags) {
    return Active->GetClassDevs(guid, enumerator, window, flags);
}
BOOL WINAPI FakeEnumDeviceInfo(HDEVINFO set, DWORD index, PSP_DEVINFO_DATA entry) {
    return Active->EnumDeviceInfo(set, index, entry);
}
// The unnamed parameter is where SetupAPI reports the registry type of the value; the fake leaves
// it unwritten.
BOOL WINAPI FakeGetProperty(HDEVINFO set, PSP_DEVINFO_DATA entry, DWORD property, PDWORD,
                            PBYTE buffer, DWORD size, PDWORD required) {
    return Active->GetProperty(set, entry, property, buffer, size, required);
}
BOOL WINAPI FakeSetParams(HDEVINFO set, PSP_DEVINFO_DATA entry, PSP_CLASSINSTALL_HEADER params,
                          DWORD size) {
    return Active->SetParams(set, entry, params, size);
}
BOOL WINAPI FakeCallInstaller(DI_FUNCTION function, HDEVINFO set, PSP_DEVINFO_DATA entry) {
    return Active->CallInstaller(function, set, entry);
}
BOOL WINAPI FakeDestroy(HDEVINFO set) {
    return Active->Destroy(set);
}

// Filled by position, so the order has to follow the members of SetupApi.
const SetupApi Fakes = {FakeGetClassDevs, FakeEnumDeviceInfo, FakeGetProperty,
                        FakeSetParams,    FakeCallInstaller,  FakeDestroy};

// Binds a fresh fake to each test. The restarters are locals or temporaries of the test body, so
// they are gone, and have released their sets through Active, before the fixture clears it.
class SetupApiRestart : public testing::Test {
protected:
    SetupApiRestart() { Active = &fake; }
    ~SetupApiRestart() override {
        // Checked here so that it covers each test of the fixture. It has to be an EXPECT, as
        // googletest's ASSERT macros cannot be used in a destructor.
        EXPECT_EQ(fake.misuse, std::vector<std::string>{});
        Active = nullptr;
    }

    FakeSetupApi fake;
};

// Reads four bytes in the machine's own byte order. Copying avoids reading a DWORD through a
// pointer to plain bytes; offset + 4 must lie within the block, which the caller makes sure of by
// asserting its size first.
DWORD FieldAt(const std::vector<unsigned char>& block, std::size_t offset) {
    DWORD value = 0;
    std::memcpy(&value, block.data() + offset, sizeof(value));
    return value;
}

TEST_F(SetupApiRestart, AsksForEveryPresentUsbDeviceOfAnyClass) {
    // The device list is empty, so the request for the set is what this run leaves to look at.
    SetupApiRestarter(Fakes).RestartMatchingDevices(Fragment);

    ASSERT_TRUE(fake.classDevs);
    EXPECT_FALSE(fake.classDevs->classGiven);
    EXPECT_EQ(fake.classDevs->enumerator, "USB");
    EXPECT_FALSE(fake.classDevs->windowGiven);
    // 0x2 for present devices and 0x4 for all classes, given as a number so that the value itself
    // is checked.
    EXPECT_EQ(fake.classDevs->flags, 0x6u);
}

TEST_F(SetupApiRestart, HandsTheInstallerAPropertyChangeOfTheCurrentConfiguration) {
    fake.devices = {{Device6148}};

    EXPECT_EQ(SetupApiRestarter(Fakes).RestartMatchingDevices(Fragment), 1);

    ASSERT_EQ(fake.parameters.size(), 1u);
    const std::vector<unsigned char>& block = fake.parameters.front();
    // Five DWORDs without padding: a header of two at offsets 0 and 4, then the three fields at 8,
    // 12 and 16. An ASSERT, because the reads below rely on the length.
    ASSERT_EQ(block.size(), 20u);
    EXPECT_EQ(FieldAt(block, 0), 8u);    // ClassInstallHeader.cbSize
    EXPECT_EQ(FieldAt(block, 4), 0x12u); // ClassInstallHeader.InstallFunction
    EXPECT_EQ(FieldAt(block, 8), 3u);    // StateChange
    EXPECT_EQ(FieldAt(block, 12), 2u);   // Scope
    EXPECT_EQ(FieldAt(block, 16), 0u);   // HwProfile
}

TEST_F(SetupApiRestart, RestartsTheMatchingDevicesThatAllowIt) {
    // The ids with their zeros take 54 bytes; a third id of 245 characters makes 300.
    const std::string filler(245, 'X');
    struct Case {
        const char* name;
        std::vector<FakeDevice> devices;
        int32_t restarted;
        std::vector<std::string> calls;
    };
    // A failure at any stage moves on to the next device. With the class installer failing for
    // device 0, its calls run up to "install 0" without being counted, device 1 goes through all
    // of its own, and the result is 1.
    const std::vector<Case> cases = {
        {"no devices", {}, 0, {"enum 0"}},
        {"a matching device",
         {{Device6148}},
         1,
         {"enum 0", "hwid 0", "params 0", "install 0", "enum 1"}},
        {"other devices",
         {{{"USB\\VID_04B4&PID_6149&REV_0100", "USB\\VID_04B4&PID_6149"}},
          {{"USB\\VID_04B5&PID_6148&REV_0100"}},
          {{"USB\\VID_04B4&PID_6148&REV_0100&MI_00", "USB\\VID_04B4&PID_6148&MI_00"}},
          {{"USB\\ROOT_HUB30", "USB\\VID_04B4&PID_6148"}}},
         0,
         {"enum 0", "hwid 0", "enum 1", "hwid 1", "enum 2", "hwid 2", "enum 3", "hwid 3",
          "enum 4"}},
        {"both products and two of one",
         {{Device6148}, {{"USB\\VID_04B4&PID_6149&REV_0100"}}, {Device6148}},
         2,
         {"enum 0", "hwid 0", "params 0", "install 0", "enum 1", "hwid 1", "enum 2", "hwid 2",
          "params 2", "install 2", "enum 3"}},
        {"ids that cannot be read",
         {{Device6148, false, true}, {Device6148}},
         1,
         {"enum 0", "hwid 0", "enum 1", "hwid 1", "params 1", "install 1", "enum 2"}},
        {"ids of exactly 300 bytes",
         {{{Device6148[0], Device6148[1], filler}}},
         1,
         {"enum 0", "hwid 0", "params 0", "install 0", "enum 1"}},
        {"ids longer than 300 bytes",
         {{{Device6148[0], Device6148[1], filler + "X"}}},
         0,
         {"enum 0", "hwid 0", "enum 1"}},
        {"parameters refused",
         {{Device6148, false, false, true}},
         0,
         {"enum 0", "hwid 0", "params 0", "enum 1"}},
        {"class installer failing",
         {{Device6148, false, false, false, true}, {Device6148}},
         1,
         {"enum 0", "hwid 0", "params 0", "install 0", "enum 1", "hwid 1", "params 1", "install 1",
          "enum 2"}},
        {"enumeration ending early",
         {{Device6148}, {Device6148, true}, {Device6148}},
         1,
         {"enum 0", "hwid 0", "params 0", "install 0", "enum 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.devices = c.devices;
        // The fake lives through the whole table, so the calls of the previous case have to go;
        // misuse is deliberately left to add up until the fixture checks it.
        fake.calls.clear();

        EXPECT_EQ(SetupApiRestarter(Fakes).RestartMatchingDevices(Fragment), c.restarted);
        EXPECT_EQ(fake.calls, c.calls);
    }
}

TEST_F(SetupApiRestart, WithoutADeviceSetNothingIsAsked) {
    fake.noSet = true;
    fake.devices = {{Device6148}};

    EXPECT_EQ(SetupApiRestarter(Fakes).RestartMatchingDevices(Fragment), 0);
    EXPECT_TRUE(fake.calls.empty());
    // There is no set to release, and passing the invalid handle to Destroy would also be noted as
    // misuse.
    EXPECT_EQ(fake.destroyed, 0);
}

// One set is held from one run to the next. The first run releases nothing, the second gives back
// the first set, and the destructor gives back the second, hence 0, 1 and 2.
TEST_F(SetupApiRestart, HoldsTheDeviceSetUntilItIsDone) {
    fake.devices = {{Device6148}};
    {
        SetupApiRestarter restarter(Fakes);
        restarter.RestartMatchingDevices(Fragment);
        EXPECT_EQ(fake.destroyed, 0);
        restarter.RestartMatchingDevices(Fragment);
        EXPECT_EQ(fake.destroyed, 1);
    }
    EXPECT_EQ(fake.destroyed, 2);
}

} // namespace
} // namespace tarvex::restart
