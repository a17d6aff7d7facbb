#pragma once

// Tests that need a real X display (labelled "display" in tests/CMakeLists.txt) skip, saying why,
// where there is none: Qt's X platform stops the process when it finds no server, and a test that
// asks X for its windows crashes on another platform. Such a test calls displaytest::beforeApplication()
// from its `static void initMain()` (QTEST_MAIN calls that before it makes the application) or from
// its own main, and ZORV_SKIP_WITHOUT_DISPLAY() first in its initTestCase().
#include <QString>
#include <QTest>

namespace displaytest {

// Why the platform Qt is about to pick from the environment shows nothing on an X display; empty
// when it does. `platformChosen`: the test picks the X platform itself, whatever QT_QPA_PLATFORM says.
inline QString whyNoDisplay(bool platformChosen = false)
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!platformChosen && !platform.isEmpty() && !platform.startsWith(u"xcb"))
        return QStringLiteral("needs an X display: QT_QPA_PLATFORM=%1 asks for none (the test command runs it on Xvfb)")
            .arg(platform);
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("needs an X display: DISPLAY is not set (the test command starts Xvfb)");
    return {};
}

inline QString &skipReason()
{
    static QString reason;
    return reason;
}

// Before the application exists: without a display it is made off screen, only for the test to
// say why it skips.
inline void beforeApplication(bool platformChosen = false)
{
    skipReason() = whyNoDisplay(platformChosen);
    if (!skipReason().isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace displaytest

#define ZORV_SKIP_WITHOUT_DISPLAY()                                                                          \
    do {                                                                                                     \
        if (!displaytest::skipReason().isEmpty())                                                            \
            QSKIP(qPrintable(displaytest::skipReason()));                                                    \
    } while (false)
