// The words a screen reader says for a channel's level and steps, and how it reads a meter.
#include "gui/accessible_graph.h"
#include "gui/drawing_surface.h"
#include "gui/graph_reading.h"
#include "gui/level_words.h"
#include "qt_test_main.h"

#include <QAccessible>

#include <vector>

namespace tarvex {
namespace {

// Checks how a channel's level becomes words: first the step it falls in, then the phrase with
// level, step and key, and last the text read through the accessibility interface of a drawing
// surface. The first two tests are table-driven, with QtTest feeding each slot from the _data slot
// of the same name. Channel() leaves all other settings zero, and FixedReading gives the surface a
// level that can change while it is shown.
constexpr uint8_t Directional = 6;

ChannelSettings Channel(uint8_t steps, uint8_t outputMode) {
    ChannelSettings channel{};
    channel.Steps = steps;
    channel.OutputMode = outputMode;
    return channel;
}

// A plain reading for a graph under test.
struct FixedReading final : GraphReading {
    int Level() const override { return level; }
    QString LevelText() const override { return QString::number(level); }
    int level = 0;
};

} // namespace

class LevelWordsTest : public QObject {
    Q_OBJECT
private slots:
    // The band whose boundaries the settings graph draws at H / n * i holds the level's top.
    void aLevelIsInTheStepOfItsBand_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("step");
        QTest::newRow("0 of 2") << 0 << 2 << 0;
        QTest::newRow("127 of 2") << 127 << 2 << 0;
        QTest::newRow("128 of 2") << 128 << 2 << 1;
        QTest::newRow("255 of 2") << 255 << 2 << 1;
        QTest::newRow("31 of 8") << 31 << 8 << 0;
        QTest::newRow("32 of 8") << 32 << 8 << 1;
        QTest::newRow("255 of 32") << 255 << 32 << 31;
        QTest::newRow("no steps") << 100 << 0 << -1;
    }
    // Steps count from 0 here. With 8 steps a band is 256 / 8 = 32 levels wide, so 31 gives 0 and
    // 32 gives 1. A count of 0 has no bands and gives -1.
    void aLevelIsInTheStepOfItsBand() {
        QFETCH(int, level);
        QFETCH(int, count);
        QFETCH(int, step);
        QCOMPARE(StepOfLevel(uint8_t(level), count), step);
    }

    void theWordsSayTheLevelAndTheStepWithItsKey_data() {
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("outputMode");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("words");
        QTest::newRow("8 steps, keyboard")
            << 3 << 0 << 100 << 0 << "100, step 4 of 8: Ctrl+Shift+Tab";
        QTest::newRow("keyboard and joystick")
            << 1 << 3 << 200 << 1 << "200, step 2 of 2: Not Used";
        QTest::newRow("joystick only") << 3 << 1 << 100 << 0 << "100";
        QTest::newRow("neither") << 3 << 2 << 100 << 0 << "100";
        QTest::newRow("Directional, rising")
            << int(Directional) << 0 << 90 << 1 << "90, step 2 of 2 (rising): Alt+Esc";
        QTest::newRow("Directional, falling")
            << int(Directional) << 0 << 90 << 2 << "90, step 1 of 2 (falling): Not Used";
        QTest::newRow("Directional, steady") << int(Directional) << 0 << 90 << 0 << "90";
    }
    // The words count steps from 1: 100 with Steps 3, meaning 8 steps, lies in band 3, reads as
    // step 4 and takes its key from Keys[3]. With Directional the direction picks the step, not
    // the level: 1 the second, 2 the first, 0 neither.
    void theWordsSayTheLevelAndTheStepWithItsKey() {
        QFETCH(int, steps);
        QFETCH(int, outputMode);
        QFETCH(int, level);
        QFETCH(int, direction);
        QFETCH(QString, words);
        ChannelSettings channel = Channel(uint8_t(steps), uint8_t(outputMode));
        channel.Keys[3] = 43;
        channel.KeyOperators[3] = 3;
        channel.Keys[1] = 41;
        channel.KeyOperators[1] = 4;
        channel.KeyOperators[0] = 7;
        // Index 1 serves both the two-step row and the rising row. Clearing its key makes 200 read
        // Not Used although operator 4 stays set, just as operator 7 does nothing for the empty
        // Keys[0].
        if (steps != Directional) {
            channel.Keys[1] = 0;
        }
        QCOMPARE(LevelWords(uint8_t(level), uint8_t(direction), channel), words);
    }

    // A meter is read on demand as a text with its channel, never as a progress bar, whose
    // every change screen readers would tell as a percentage.
    void aMeterReadsAsItsChannelAndLevelInWords() {
        InstallAccessibleGraphs();
        DrawingSurface graph;
        FixedReading reading;
        reading.level = 130;
        graph.SetReading(&reading);
        graph.setAccessibleName(QStringLiteral("Channel 2"));
        graph.resize(60, 200);
        graph.show();
        QAccessibleInterface* meter = QAccessible::queryAccessibleInterface(&graph);
        QCOMPARE(meter->role(), QAccessible::StaticText);
        QAccessibleTextInterface* text = meter->textInterface();
        QVERIFY(text != nullptr);
        QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("Channel 2: 130"));
        // The level changes behind the surface's back, so the next read passes only if the text is
        // built when asked for.
        reading.level = 7;
        QCOMPARE(text->text(0, -1), QStringLiteral("Channel 2: 7"));
        // The text now has 12 characters with the colon at offset 9, so the end of 99 is cut back
        // to 12.
        QCOMPARE(text->text(10, 99), QStringLiteral(" 7"));
        QCOMPARE(meter->valueInterface()->currentValue().toInt(), 7);
        // The review keeps only text on the screen: every character lies on the meter.
        for (int offset = 0; offset < text->characterCount(); ++offset) {
            const QRect character = text->characterRect(offset);
            QVERIFY(!character.isEmpty());
            QVERIFY(meter->rect().contains(character));
        }
        QCOMPARE(text->offsetAtPoint(meter->rect().topLeft()), 0);
        QCOMPARE(text->characterRect(text->characterCount()), QRect());
    }
};

} // namespace tarvex

TARVEX_QTEST_MAIN(tarvex::LevelWordsTest)
#include "level_words_test.moc"
