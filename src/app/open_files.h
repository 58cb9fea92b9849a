// The number of files a program may hold open, raised as far as the system lets it.
#pragma once

namespace tarvex {

// Raises the soft limit of open files to the hard limit, first thing at start: a limit set
// low for the shell that started the program would otherwise end it inside the toolkit (its
// file dialog aborts when it cannot make a pipe). Windows has no such limit on handles.
void RaiseOpenFileLimit();

} // namespace tarvex
