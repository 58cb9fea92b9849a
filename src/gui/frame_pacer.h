// Graphs are drawn a hundred times a second, faster than most screens show: a window's pacer
// holds its graphs' refreshed rows and sends them to the screen together, at most once a frame.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <vector>

namespace tarvex {

class DrawingSurface;

class FramePacer : public QObject {
public:
    // The window whose screen gives the frame.
    explicit FramePacer(QWidget* window);

    // From now on the surface's refreshes wait for Show.
    void Add(DrawingSurface& surface);
    // After a pass over the surfaces: what they refreshed goes to the screen now when the last
    // sending is a frame old, else at the end of that frame.
    void Show();

private:
    void send();

    QWidget* window_;
    std::vector<DrawingSurface*> surfaces_;
    QElapsedTimer sinceSent_;
    QTimer frameEnd_;
};

} // namespace tarvex
