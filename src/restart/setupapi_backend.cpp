/*
 * Walks the USB devices SetupAPI reports as present and puts each match through a property change.
 * One run opens a device set, keeps it in set_ for the reads and restarts, and leaves closing it
 * to the next run or the destructor. The free function does this with a restarter that lives for
 * the one call.
 */
#include "restart/setupapi_backend.h"

#include "restart/restart.h"

namespace tarvex::restart {

SetupApiRestarter::~SetupApiRestarter() {
    Release();
}

void SetupApiRestarter::Release() {
    // Clearing set_ after closing lets Release run again without closing the same set twice.
    if (set_ != INVALID_HANDLE_VALUE) {
        api_.DestroyDeviceInfoList(set_);
        set_ = INVALID_HANDLE_VALUE;
    }
}

int32_t SetupApiRestarter::RestartMatchingDevices(std::string_view fragment) {
    Release();
    set_ = api_.GetClassDevs(nullptr, "USB", nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
    if (set_ == INVALID_HANDLE_VALUE) {
        return 0;
    }
    int32_t restarted = 0;
    SP_DEVINFO_DATA entry{};
    // SetupDiEnumDeviceInfo refuses an entry without its size, which would end the loop at once.
    entry.cbSize = sizeof(entry);
    for (DWORD index = 0; api_.EnumDeviceInfo(set_, index, &entry); ++index) {
        HardwareIdBuffer ids{};
        if (!api_.GetDeviceRegistryProperty(set_, &entry, SPDRP_HARDWAREID, nullptr,
                                            reinterpret_cast<PBYTE>(ids.data()),
                                            static_cast<DWORD>(ids.size()), nullptr)) {
            // An unreadable or oversized id list skips this device, not the rest.
            continue;
        }
        if (HardwareIdMatches(ids, fragment) && RestartDevice(entry)) {
            ++restarted;
        }
    }
    return restarted;
}

// A property change with the device's current configuration stops and starts the device.
bool SetupApiRestarter::RestartDevice(SP_DEVINFO_DATA& entry) {
    SP_PROPCHANGE_PARAMS params{};
    params.ClassInstallHeader.cbSize = sizeof(params.ClassInstallHeader);
    params.ClassInstallHeader.InstallFunction = DIF_PROPERTYCHANGE;
    params.StateChange = DICS_PROPCHANGE;
    params.Scope = DICS_FLAG_CONFIGSPECIFIC;
    params.HwProfile = 0; // the current hardware profile
    // The installer takes its parameters from the entry, so they must be stored there first.
    return api_.SetClassInstallParams(set_, &entry, &params.ClassInstallHeader, sizeof(params)) &&
           api_.CallClassInstaller(DIF_PROPERTYCHANGE, set_, &entry);
}

int32_t RestartMatchingDevices(std::string_view fragment) {
    return SetupApiRestarter().RestartMatchingDevices(fragment);
}

} // namespace tarvex::restart
