// A drop-down list as screen readers read it: its chosen value when it gets the focus, and
// the new value when the user changes it. The toolkit's own offers the value neither as a
// text nor as a selection, so a screen reader says only the list's name.
#pragma once

namespace tarvex {

// Once, before the first drop-down list is asked for; lists the user can type into keep the
// toolkit's own.
void InstallAccessibleChoices();

} // namespace tarvex
