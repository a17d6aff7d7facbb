#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include "replytext.h"

#include <chrono>

#include <exception>
#include <stdexcept>

namespace zorv {

// A reply from the agent service whose status is not a success. Its detail is the reply's, with
// the values cut out of any address in it: it is shown and logged.
class ApiError : public std::runtime_error {
public:
    ApiError(int status, const QString &detail) : ApiError(status, http::withoutQueryValues(detail), Redacted{}) {}
    int status() const { return m_status; }
    QString detail() const { return m_detail; }
    QString message() const { return QString::fromStdString(what()); }

private:
    struct Redacted {};
    ApiError(int status, QString detail, Redacted)
        : std::runtime_error(QStringLiteral("[%1] %2").arg(QString::number(status), detail).toStdString()),
          m_status(status), m_detail(std::move(detail))
    {
    }

    int m_status;
    QString m_detail;
};

// The platform's request failure (service not running, connection refused), passed on as the
// platform words it, less the values of the request's query that its text may quote.
class NetworkError : public std::runtime_error {
public:
    explicit NetworkError(const QString &message)
        : std::runtime_error(http::withoutQueryValues(message).toStdString())
    {
    }
    QString message() const { return QString::fromStdString(what()); }
};

// Lets the caller of a long operation cancel it.
class AbortSignal : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void abort()
    {
        if (m_aborted)
            return;
        m_aborted = true;
        emit aborted();
    }
    bool isAborted() const { return m_aborted; }

    // A signal that aborts by itself after `limit`: a caller's deadline for one request.
    static AbortSignal *after(std::chrono::milliseconds limit, QObject *parent)
    {
        auto *signal = new AbortSignal(parent);
        QTimer::singleShot(limit, signal, &AbortSignal::abort);
        return signal;
    }

signals:
    void aborted();

private:
    bool m_aborted = false;
};

// The operation was cancelled through its AbortSignal.
class AbortError : public std::runtime_error {
public:
    AbortError() : std::runtime_error("The operation was aborted.") {}
};

// A success reply that lacks what the operation reads from it (a balance without a number, a
// list without its list). Shown like any other failure; the caller keeps what it had.
class MalformedReplyError : public std::runtime_error {
public:
    explicit MalformedReplyError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// The text shown to the user for a failed operation: an ApiError's detail, another error's
// message, or `fallback` when there is neither (screens with their own wording pass theirs).
QString errorDisplayText(const std::exception_ptr &error, const QString &fallback = QStringLiteral("Unknown error"));

} // namespace zorv
