// Where dialogs appear: centred over their owner window, or on its screen while it is hidden.
#pragma once

class QWidget;

namespace tarvex {

// Centres window (a dialog about to be shown) over its owner window, frame over frame, each
// time it is shown; while the owner is not shown, in the middle of the owner's screen. The toolkit
// guesses a dialog's frame from its owner's, which a fixed dialog border does not match; the real
// frame is known once the native window exists. Where the system tells frames only after the first
// show, the toolkit's guess stays until then.
void KeepCentredOverOwner(QWidget& window);

// Centres window once, as above, for a dialog whose size is final only in its own show event.
void CentreOverOwner(QWidget& window);

} // namespace tarvex
