// What the pixel tests of drawing surfaces share: the colours, a pixel reader, a counter of
// paint events and the settings of a graphed channel.
#pragma once

#include "model/modSettings.h"

#include <QEvent>
#include <QImage>
#include <QObject>
#include <QString>

namespace tarvex::testing {

constexpr QRgb Black = qRgb(0, 0, 0);
constexpr QRgb Green = qRgb(0, 255, 0);
constexpr QRgb Red = qRgb(255, 0, 0);
constexpr QRgb DarkRed = qRgb(128, 0, 0);
constexpr QRgb Blue = qRgb(0, 0, 255);
constexpr QRgb DarkBlue = qRgb(0, 0, 128);
// A button face of the tests' own, so that the background is told from any colour the
// system may choose.
constexpr QRgb ButtonFace = qRgb(12, 34, 56);

// The colour alone, whatever the image keeps in its alpha byte.
inline QRgb At(const QImage& image, int x, int y) {
    const QRgb p = image.pixel(x, y);
    return qRgb(qRed(p), qGreen(p), qBlue(p));
}

// Empty when the images agree; otherwise where and how they first differ.
inline QString FirstDifference(const QImage& actual, const QImage& expected) {
    if (actual.size() != expected.size()) {
        return QStringLiteral("image size differs");
    }
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            if (At(actual, x, y) != At(expected, x, y)) {
                return QStringLiteral("pixel (%1,%2) is %3, expected %4")
                    .arg(x)
                    .arg(y)
                    .arg(At(actual, x, y) & 0xffffff, 6, 16, QChar('0'))
                    .arg(At(expected, x, y) & 0xffffff, 6, 16, QChar('0'));
            }
        }
    }
    return {};
}

// A channel with these settings and everything else zero.
inline ChannelSettings Channel(uint8_t steps, uint8_t hysteresis, uint8_t outputMode) {
    ChannelSettings channel{};
    channel.Steps = steps;
    channel.Hysteresis = hysteresis;
    channel.OutputMode = outputMode;
    return channel;
}

class PaintCounter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
    int paints = 0;
};

} // namespace tarvex::testing
