#pragma once

// Processes a test starts belong to it: they end with the test, however it ends.
#include <QProcess>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

// Has the kernel kill `process` (not started yet) when the test's process dies, whatever kills it:
// a crash, an abort, a failed check that skips the rest of a function, ctest's time limit. Start it
// from the main thread: the kernel sends the signal when the thread that started the child ends.
inline void dieWithTest(QProcess &process)
{
#ifdef Q_OS_LINUX
    const pid_t test = ::getpid();
    process.setChildProcessModifier([test] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The test may have died between the fork and the line above; the kernel would not tell.
        if (::getppid() != test)
            ::_exit(127);
    });
#else
    Q_UNUSED(process);
#endif
}

// A child process of the test: killed when it goes out of scope, and by the kernel when the test
// dies before that.
class TestProcess : public QProcess {
public:
    TestProcess() { dieWithTest(*this); }
    ~TestProcess() override
    {
        if (state() != NotRunning) {
            kill();
            waitForFinished();
        }
    }
};
