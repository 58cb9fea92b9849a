// A QtTest main. Natively it runs without a display: offscreen unless the caller chose a
// platform. On Windows it runs on the system's own windows.
#pragma once

#include <QApplication>
#include <QtTest>

#if defined(_WIN32)
#define TARVEX_QTEST_CHOOSE_PLATFORM()
#else
#define TARVEX_QTEST_CHOOSE_PLATFORM()                                                             \
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {                                          \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                   \
    }
#endif

#define TARVEX_QTEST_MAIN(TestClass)                                                               \
    int main(int argc, char** argv) {                                                              \
        TARVEX_QTEST_CHOOSE_PLATFORM()                                                             \
        QApplication app(argc, argv);                                                              \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
