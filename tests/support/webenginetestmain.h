#pragma once

// main() of a test that opens the host's payment window: a real display, the render loop the host
// uses, and the web engine prepared before the application exists.
#include "webpaymentwindow.h"

#include <QGuiApplication>
#include <QTest>

#define ZORV_WEB_ENGINE_TEST_MAIN(TestClass)                                                               \
    int main(int argc, char *argv[])                                                                       \
    {                                                                                                      \
        qunsetenv("QT_QPA_PLATFORM");                                                                      \
        if (!qEnvironmentVariableIsSet("QSG_RENDER_LOOP"))                                                 \
            qputenv("QSG_RENDER_LOOP", "basic");                                                           \
        zorv::prepareWebEngine();                                                                          \
        QGuiApplication app(argc, argv);                                                                   \
        TestClass test;                                                                                    \
        return QTest::qExec(&test, argc, argv);                                                            \
    }
