#include "gui/appearance.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QStyle>

namespace tarvex {
namespace {

// Windows' native style draws its controls with the system's light theme whatever the
// palette says: white text on light buttons under a dark palette.
bool DrawsDarkPalettes(const QString& style) {
    return style.compare(QLatin1String("windowsvista"), Qt::CaseInsensitive) != 0;
}

} // namespace

void RequestSystemColorScheme() {
#if defined(_WIN32)
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "windows:darkmode=2");
    }
#endif
}

bool IsDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() <
           palette.color(QPalette::WindowText).lightnessF();
}

Appearance::Appearance(QApplication& app) : app_(app), nativeStyle_(app.style()->name()) {
    Follow();
    app_.installEventFilter(this);
}

bool Appearance::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &app_ && event->type() == QEvent::ApplicationPaletteChange) {
        // Not inside the palette's own change: a new style polishes the palette again.
        QMetaObject::invokeMethod(this, &Appearance::Follow, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void Appearance::Follow() {
    const bool fusion = IsDark(QGuiApplication::palette()) && !DrawsDarkPalettes(nativeStyle_);
    const QString wanted = fusion ? QStringLiteral("fusion") : nativeStyle_;
    if (app_.style()->name().compare(wanted, Qt::CaseInsensitive) != 0) {
        QApplication::setStyle(wanted);
    }
    if (!fusion) {
        return;
    }
    // Qt's dark Windows theme gives buttons and boxes mid-grey faces, meant for its native
    // style; Fusion lightens them further, so that white text no longer stands out. They take
    // the window's palette instead (compared first: setting it announces a palette change).
    const QPalette palette = QGuiApplication::palette();
    for (const char* kind : {"QAbstractButton", "QCheckBox", "QRadioButton"}) {
        if (QApplication::palette(kind) != palette) {
            QApplication::setPalette(palette, kind);
        }
    }
}

} // namespace tarvex
