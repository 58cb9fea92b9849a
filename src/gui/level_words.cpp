/*
 * Puts a channel's level and movement into words for a tooltip and a screen reader. The step is
 * chosen first, by the level's band or by the movement, and a negative step leaves the step part
 * out. The level text and the tooltip take that part from one helper, so both word it alike.
 */
#include "gui/level_words.h"

#include "keys/modKeyboard.h"

#include <algorithm>
#include <cmath>

namespace tarvex {

// Steps count from 0 at the lowest levels. With 8 steps, level 130 gives 1040 / 255 = 4, while
// level 255 gives 8, which the minimum brings back to 7.
int StepOfLevel(uint8_t level, int stepCount) {
    if (stepCount <= 0) {
        return -1;
    }
    return std::min(level * stepCount / 255, stepCount - 1);
}

// The step counts from 0 and must be a valid index into the channel's key arrays; only the spoken
// number starts at 1.
QString StepWords(const ChannelSettings& channel, int step) {
    const int count = modSettings::StepCount(channel.Steps);
    QString words = QStringLiteral("Step %1 of %2").arg(step + 1).arg(count);
    if (channel.Steps == DirectionalSteps) {
        words += step == 0 ? QStringLiteral(" (falling)") : QStringLiteral(" (rising)");
    }
    return words + QStringLiteral(": ") +
           QString::fromStdString(
               modKeyboard::KeyStrokeText(channel.KeyOperators[step], channel.Keys[step]));
}

int StepOfChannel(uint8_t level, uint8_t direction, const ChannelSettings& channel) {
    if (!modSettings::KeyboardEnabled(channel.OutputMode)) {
        return -1;
    }
    if (channel.Steps == DirectionalSteps) {
        return direction == 1 ? 1 : direction == 2 ? 0 : -1;
    }
    return StepOfLevel(level, modSettings::StepCount(channel.Steps));
}

namespace {

// What follows the level: ", step 3 of 8: Ctrl+A", or nothing.
QString StepAfterLevel(uint8_t level, uint8_t direction, const ChannelSettings& channel) {
    const int step = StepOfChannel(level, direction, channel);
    if (step < 0) {
        return {};
    }
    QString words = StepWords(channel, step);
    // StepWords never returns an empty string, so there is a first character to lower.
    words[0] = words[0].toLower();
    return QStringLiteral(", ") + words;
}

} // namespace

QString LevelWords(uint8_t level, uint8_t direction, const ChannelSettings& channel) {
    return QString::number(level) + StepAfterLevel(level, direction, channel);
}

QString ChannelTip(uint8_t level, uint8_t direction, const ChannelSettings& channel, uint8_t lowest,
                   uint8_t highest) {
    // Level 130 is 50.98 and reads as 51.
    const long percent = std::lround(level * 100.0 / 255);
    return QStringLiteral("%1 (%2 %)").arg(level).arg(percent) +
           StepAfterLevel(level, direction, channel) +
           QStringLiteral("\nLowest %1, highest %2 since the device was opened")
               .arg(lowest)
               .arg(highest);
}

} // namespace tarvex
