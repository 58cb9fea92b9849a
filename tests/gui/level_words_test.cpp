// The words a screen reader says for a channel's level and steps, and the pace of them.
#include "gui/accessible_graph.h"
#include "gui/drawing_surface.h"
#include "gui/graph_reading.h"
#include "gui/level_words.h"
#include "qt_test_main.h"

#include <vector>

namespace tarvex {
namespace {

// Checks how a level becomes spoken words and how often those words go out. One table maps a level
// to its step, a second builds a channel and compares the whole sentence, and the last test plays
// timed polls into an announcer and records which levels it lets through. The time is passed in as
// an argument, so nothing sleeps.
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
        // The rows fit level * count / 256 rounded down: 127 * 2 / 256 gives 0 and 128 * 2 / 256
        // gives 1.
        QTest::newRow("127 of 2") << 127 << 2 << 0;
        QTest::newRow("128 of 2") << 128 << 2 << 1;
        QTest::newRow("255 of 2") << 255 << 2 << 1;
        QTest::newRow("31 of 8") << 31 << 8 << 0;
        QTest::newRow("32 of 8") << 32 << 8 << 1;
        QTest::newRow("255 of 32") << 255 << 32 << 31;
        // With no steps there is no band to be in, and -1 can't be mistaken for step 0.
        QTest::newRow("no steps") << 100 << 0 << -1;
    }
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
        // Steps holds a power of two, so 3 means 8 steps. Level 100 lies in step 3 counted from 0
        // (100 * 8 / 256 = 3.1), which is spoken as step 4.
        QTest::newRow("8 steps, keyboard")
            << 3 << 0 << 100 << 0 << "100, step 4 of 8: Ctrl+Shift+Tab";
        QTest::newRow("keyboard and joystick")
            << 1 << 3 << 200 << 1 << "200, step 2 of 2: Not Used";
        QTest::newRow("joystick only") << 3 << 1 << 100 << 0 << "100";
        QTest::newRow("neither") << 3 << 2 << 100 << 0 << "100";
        // Here the direction picks the step, not the level: at the same 90, rising gives step 1
        // (spoken as 2) and falling gives step 0. At rest just the number is left.
        QTest::newRow("Directional, rising")
            << int(Directional) << 0 << 90 << 1 << "90, step 2 of 2 (rising): Alt+Esc";
        QTest::newRow("Directional, falling")
            << int(Directional) << 0 << 90 << 2 << "90, step 1 of 2 (falling): Not Used";
        QTest::newRow("Directional, steady") << int(Directional) << 0 << 90 << 0 << "90";
    }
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
        // Only the key is cleared and operator 4 stays, so the 2-step row also shows that an
        // unused key is spoken without its modifier.
        if (steps != Directional) {
            channel.Keys[1] = 0;
        }
        QCOMPARE(LevelWords(uint8_t(level), uint8_t(direction), channel), words);
    }

    // At once when the step changes, otherwise no more than twice a second, and a level
    // held back is told once it is due, even if it no longer changes.
    void levelsReachAssistiveTechnologyAtAListenersPace() {
        DrawingSurface graph;
        FixedReading reading;
        graph.SetReading(&reading);
        InstallAccessibleGraphs();
        LevelAnnouncer announcer;
        using namespace std::chrono_literals;
        const LevelAnnouncer::Clock::time_point start{};
        // Level 10 is told at once, and so is 40, as its step is new. 41 is due at 530 ms, 500 ms
        // after 40 was told. 42 comes soon after that and is held until 1100 ms.
        const struct {
            std::chrono::milliseconds at;
            int level;
            int step;
        } polls[] = {
            {0ms, 10, 0},   {10ms, 11, 0},  {20ms, 12, 0},  {30ms, 40, 1},  {40ms, 41, 1},
            {400ms, 41, 1}, {530ms, 41, 1}, {540ms, 41, 1}, {550ms, 42, 1}, {1100ms, 42, 1},
        };
        std::vector<int> told;
        for (const auto& poll : polls) {
            reading.level = poll.level;
            if (announcer.Update(graph, poll.level, poll.step, start + poll.at)) {
                told.push_back(poll.level);
            }
        }
        QCOMPARE(told, (std::vector<int>{10, 40, 41, 42}));
        // Level 42 in step 1 was told only 10 ms before, so it passes again just because Reset
        // forgets it.
        announcer.Reset();
        QVERIFY(announcer.Update(graph, 42, 1, start + 1110ms));
    }
};

} // namespace tarvex

TARVEX_QTEST_MAIN(tarvex::LevelWordsTest)
#include "level_words_test.moc"
