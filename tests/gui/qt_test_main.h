// A QtTest main. Natively it runs without a display: offscreen unless the caller chose a
// platform. On Windows it runs on the system's own windows and reports on its standard
// output even without a console, where QtTest would write to the debugger instead; its file
// dialogs are Qt's, which the tests answer like any other modal window (the system's own
// dialog runs a loop of its own, and the end-to-end test of the package meets it).
#pragma once

#include <QApplication>
#include <QTest>

#if defined(_WIN32)
#define TARVEX_QTEST_CHOOSE_PLATFORM()                                                             \
    qputenv("QT_FORCE_STDERR_LOGGING", "1");                                                       \
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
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
