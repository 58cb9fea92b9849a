// Where dialogs appear: centred over their owner window.
#pragma once

class QWidget;

namespace tarvex {

// Centres window (a dialog about to be shown) over its owner window, frame over frame, each
// time it is shown. The toolkit guesses a dialog's frame from its owner's, which a fixed
// dialog border does not match; the real frame is known once the native window exists. Where
// the system tells frames only after the first show, the toolkit's guess stays until then.
void KeepCentredOverOwner(QWidget& window);

} // namespace tarvex
