#include "app/configurator.h"

namespace tarvex {

Configurator::Configurator(VendorApi& library, DeviceLocks& locks, UiSeams& ui,
                           FileSystem& fileSystem, const StopRequest& stop)
    : Device(library, locks), Polling(Device, ui),
      Settings(SettingsSeams{[this](uint8_t hysteresis, int32_t channel) {
                                 Polling.SetHysteresisThreshold(hysteresis, channel);
                             },
                             [&ui] { ui.setSupressMenu(); }}),
      History(Settings), Changes(Settings, History), Files(Settings, ui, ui, fileSystem),
      Transfer(Device, Polling, Settings, ui, ui, ui, ui, stop),
      Command(Changes, Files, Polling, Transfer, ui, History), Edits(Settings, Changes) {}

} // namespace tarvex
