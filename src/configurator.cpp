/*
 * Builds the configurator's parts and hands each one the parts it works on; settings reach polling
 * through a callback.
 */
#include "configurator.h"

namespace tarvex {

Configurator::Configurator(VendorApi& library, DeviceLocks& locks, WindowSeams& window,
                           FileSystem& fileSystem, const StopRequest& stop)
    : Device(library, locks), Polling(Device, window),
      Settings(SettingsSeams{[this](uint8_t hysteresis, int32_t channel) {
                                 // Runs through this when the callback is called, so the callback
                                 // must not outlive the Configurator.
                                 Polling.SetHysteresisThreshold(hysteresis, channel);
                             },
                             [&window] { window.setSupressMenu(); }}),
      Files(Settings, window, window, fileSystem),
      Transfer(Device, Polling, Settings, window, window, window, stop),
      Command(Settings, Files, Device, Polling, Transfer, window) {}

} // namespace tarvex
