// A QtTest main that runs without a display: offscreen unless the caller chose a platform.
#pragma once

#include <QApplication>
#include <QtTest>

// QApplication loads its platform plugin while it is constructed, so the variable must be set
// before that; later it would have no effect. A variable that is set but empty counts as unset.
// qExec's result becomes the exit code, 0 only when no test failed. Expand this once per
// executable, since it defines main.
#define TARVEX_QTEST_MAIN(TestClass)                                                               \
    int main(int argc, char** argv) {                                                              \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {                                      \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                               \
        }                                                                                          \
        QApplication app(argc, argv);                                                              \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
