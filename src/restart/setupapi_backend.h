// Restarting USB devices through SetupAPI.
#pragma once

#include "restart/hardware_id.h"

#include <windows.h>

#include <setupapi.h>

#include <cstdint>
#include <string_view>

namespace tarvex::restart {

// The SetupAPI calls a restart makes; the system's unless a test binds its own.
struct SetupApi {
    decltype(&SetupDiGetClassDevsA) GetClassDevs = SetupDiGetClassDevsA;
    decltype(&SetupDiEnumDeviceInfo) EnumDeviceInfo = SetupDiEnumDeviceInfo;
    decltype(&SetupDiGetDeviceRegistryPropertyA) GetDeviceRegistryProperty =
        SetupDiGetDeviceRegistryPropertyA;
    decltype(&SetupDiSetClassInstallParamsA) SetClassInstallParams = SetupDiSetClassInstallParamsA;
    decltype(&SetupDiCallClassInstaller) CallClassInstaller = SetupDiCallClassInstaller;
    decltype(&SetupDiDestroyDeviceInfoList) DestroyDeviceInfoList = SetupDiDestroyDeviceInfoList;
};

// Holds the device set it last enumerated until it is destroyed.
class SetupApiRestarter {
public:
    explicit SetupApiRestarter(SetupApi api = {}) : api_(api) {}
    ~SetupApiRestarter();
    SetupApiRestarter(const SetupApiRestarter&) = delete;
    SetupApiRestarter& operator=(const SetupApiRestarter&) = delete;

    int32_t RestartMatchingDevices(std::string_view fragment);

private:
    bool RestartDevice(SP_DEVINFO_DATA& entry);
    void Release();

    SetupApi api_;
    HDEVINFO set_ = INVALID_HANDLE_VALUE;
};

} // namespace tarvex::restart
