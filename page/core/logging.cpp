#include "logging.h"

#include <cstdio>

namespace zorv {
namespace {

QtMessageHandler previousHandler = nullptr;

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const bool ours = context.category && qstrncmp(context.category, "zorv.", 5) == 0;
    if (!ours && previousHandler) {
        previousHandler(type, context, message);
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(message));
    std::fflush(stderr);
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

void installMessageFormat()
{
    previousHandler = qInstallMessageHandler(handleMessage);
}

} // namespace zorv
