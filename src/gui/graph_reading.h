// What assistive technology reads of a graph that a window draws, where the graph's widget
// knows only its pixels: the window that draws a graph gives it one of these.
#pragma once

#include <QString>

namespace tarvex {

class GraphReading {
public:
    virtual ~GraphReading() = default;

    // The level the graph shows, 0..255, and the words a screen reader says for it.
    virtual int Level() const = 0;
    virtual QString LevelText() const = 0;

    // A graph of steps: a list of them, even while it has none; how many there are, each
    // one's words, the current one, and the press that opens a step's key.
    virtual bool ListsSteps() const { return false; }
    virtual int StepCount() const { return 0; }
    virtual QString StepText(int) const { return {}; }
    virtual int CurrentStep() const { return -1; }
    virtual void PressStep(int) {}
    // The levels a step's band covers, in words; empty where its band is no range of levels.
    virtual QString StepRange(int) const { return {}; }

    // A graph whose tooltip is the same all over it: the tooltip's text.
    virtual QString Tip() const { return {}; }
};

} // namespace tarvex
