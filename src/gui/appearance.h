// How the windows follow the system's light or dark setting. The graphs keep their own
// colours, which are the device's.
#pragma once

#include <QObject>
#include <QString>

class QApplication;
class QEvent;
class QPalette;

namespace tarvex {

// Before the application exists: asks the platform for the system's dark setting. Qt's
// Windows platform (6.4) gives it only when told, with darkmode=2: dark title bars and the
// system's dark palette. A platform the user chose is left as chosen. Elsewhere the platform
// theme gives its palette unasked.
void RequestSystemColorScheme();

// Whether a palette is dark: its window darker than its text.
bool IsDark(const QPalette& palette);

// Keeps the application's style able to draw the palette the system gives, from start-up on
// and whenever the system's setting changes: Fusion while that palette is dark and the
// platform's own style draws only light ones (Windows' native style), the platform's own
// style otherwise, so light mode looks as it always has.
class Appearance : public QObject {
public:
    explicit Appearance(QApplication& app);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Follow();

    QApplication& app_;
    QString nativeStyle_;
};

} // namespace tarvex
