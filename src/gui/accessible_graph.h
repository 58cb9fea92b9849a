// The graphs as assistive technology reads them, which Qt would see as empty widgets: a
// channel's graph as a meter whose value is the channel's level, and a settings graph as a
// list of its steps, each with a press that opens its key.
#pragma once

namespace tarvex {

class DrawingSurface;

// Once, before the first graph is asked for.
void InstallAccessibleGraphs();

// Tells assistive technology that the graph's current step changed.
void AnnounceStep(DrawingSurface& graph);

} // namespace tarvex
