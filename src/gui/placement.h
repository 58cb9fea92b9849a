// Where windows appear and how much of the screen they may take: dialogs centred over their
// owner window, or on its screen while it is hidden, and always inside the screen's
// available area.
#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

namespace tarvex {

// Centres window (a dialog about to be shown) over its owner window, frame over frame, each
// time it is shown; while the owner is not shown, in the middle of the owner's screen. The toolkit
// guesses a dialog's frame from its owner's, which a fixed dialog border does not match; the real
// frame is known once the native window exists. Where the system tells frames only after the first
// show, the toolkit's guess stays until then. A window that would stand partly off the available
// area is moved inside it; one larger than the area keeps its title bar on it.
void KeepCentredOverOwner(QWidget& window);

// Centres window once, as above, for a dialog whose size is final only in its own show event.
void CentreOverOwner(QWidget& window);

// The part of the screen that windows may take, without the taskbar or panels: on the screen of
// window's owner, where a dialog opens, or on its own screen when it has no owner.
QRect AvailableArea(const QWidget& window);

// The frame the system puts around window, a top-level whose native window exists. Where the
// system tells frames only once it has framed the shown window, the style's title bar stands
// for it until then.
QMargins ExpectedFrame(const QWidget& window);

} // namespace tarvex
