#pragma once

// main() of a test that opens the host's payment window: a real display, the render loop the host
// uses, and the web engine prepared before the application exists. Without a display the test
// skips (ZORV_SKIP_WITHOUT_DISPLAY() in its initTestCase).
#include "displaytest.h"
#include "webpaymentwindow.h"

#include <QGuiApplication>
#include <QTest>

#include <dlfcn.h>

// Under the sanitizers: the OpenGL driver the payment window's shared context loads is unloaded
// when the display closes at exit, and what it still held then looks leaked to LeakSanitizer
// (without names: the module is gone). Kept loaded, its blocks stay reachable.
inline void keepTheGraphicsDriverLoaded()
{
    if (!qEnvironmentVariableIsSet("ZORV_TEST_SANITIZED"))
        return;
    for (const char *driver : {"libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(driver, RTLD_NOW | RTLD_NODELETE);
}

#define ZORV_WEB_ENGINE_TEST_MAIN(TestClass)                                                               \
    int main(int argc, char *argv[])                                                                       \
    {                                                                                                      \
        qunsetenv("QT_QPA_PLATFORM");                                                                      \
        displaytest::beforeApplication();                                                                  \
        if (!qEnvironmentVariableIsSet("QSG_RENDER_LOOP"))                                                 \
            qputenv("QSG_RENDER_LOOP", "basic");                                                           \
        if (displaytest::skipReason().isEmpty()) {                                                         \
            zorv::prepareWebEngine();                                                                      \
            keepTheGraphicsDriverLoaded();                                                                 \
        }                                                                                                  \
        QGuiApplication app(argc, argv);                                                                   \
        TestClass test;                                                                                    \
        return QTest::qExec(&test, argc, argv);                                                            \
    }
