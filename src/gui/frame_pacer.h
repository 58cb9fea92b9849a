// Graphs are drawn a hundred times a second, faster than most screens show and than eyes
// need: a window's pacer holds its graphs' refreshed rows and paints them together, at most
// once a frame of the screen and no more than twenty-five times a second.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <vector>

namespace tarvex {

class DrawingSurface;

// Before the application exists: on an X server, the windows' pixels go to it through the
// connection rather than shared memory, unless the user has chosen. With shared memory, Qt
// waits for the server's answer before each painting over pixels it sent before, which the
// graphs do at every frame; that round trip costs more than sending the few rows they repaint.
void SendFramesThroughTheConnection();

class FramePacer : public QObject {
public:
    // The window whose screen gives the frame and whose surfaces are paced.
    explicit FramePacer(QWidget* window);

    // From now on the surface's refreshes wait for Show.
    void Add(DrawingSurface& surface);
    // After a pass over the surfaces: what they refreshed is painted now when the last
    // painting is old enough. Otherwise it waits for a later pass, or for twice that age
    // when none comes.
    void Show();

private:
    void paint();

    QWidget* window_;
    std::vector<DrawingSurface*> surfaces_;
    QElapsedTimer sincePainted_;
    // How long a painting stands before the next, for the screen the window was last on.
    qint64 interval_ = 0;
    QTimer lastPassMissed_;
};

} // namespace tarvex
