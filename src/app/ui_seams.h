// Everything the application asks of the face it runs under: what the core asks (the
// message boxes, status window, transfer outcomes, dialogs and graphs of seams/core_seams.h)
// and what the File commands need of it. The main window and tarvexctl's terminal implement
// all of it.
#pragma once

#include "seams/core_seams.h"

namespace tarvex {

// What the File commands need of the face itself.
class CommandSeam {
public:
    virtual ~CommandSeam() = default;
    // A transfer started (true) or ended (false): commands that must not run meanwhile
    // are disabled.
    virtual void BusyChanged(bool busy) = 0;
    virtual void HideMainWindow() = 0;
    // PowerOnDelay was set: the delay menu puts its tick mark on the item of that value.
    virtual void setSupressMenu() = 0;
};

// Everything the application asks of a face.
class UiSeams : public MessageSeam,
                public EventSeam,
                public StatusSeam,
                public OutcomeSeam,
                public PollingSeam,
                public FileDialogSeam,
                public CommandSeam {};

} // namespace tarvex
