#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

namespace zorv {

// A reply from the agent service whose status is not a success.
class ApiError : public std::runtime_error {
public:
    ApiError(int status, QString detail)
        : std::runtime_error(QStringLiteral("[%1] %2").arg(status).arg(detail).toStdString()),
          m_status(status), m_detail(std::move(detail))
    {
    }
    int status() const { return m_status; }
    QString detail() const { return m_detail; }
    QString message() const { return QString::fromStdString(what()); }

private:
    int m_status;
    QString m_detail;
};

// The platform's request failure (service not running, connection refused), passed on unchanged.
class NetworkError : public std::runtime_error {
public:
    explicit NetworkError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The text shown to the user for a failed operation: an ApiError's detail, another error's
// message, or "Unknown error".
QString errorDisplayText(const std::exception_ptr &error);

} // namespace zorv
