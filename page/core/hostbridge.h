#pragma once

#include "hostwindow.h"
#include "jsonfilestore.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <boost/json.hpp>

#include <memory>
#include <stdexcept>

namespace zorv {

// The failure of a host command, carrying the command's error text.
class HostCommandError : public std::runtime_error {
public:
    explicit HostCommandError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// What a page may ask of the desktop host. A page built without one runs "outside the host":
// every host operation is skipped and the stated fallbacks apply.
class HostBridge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The window showing this page, and a window by label ("main", "overlay"); null when absent.
    virtual HostWindow *currentWindow() = 0;
    virtual HostWindow *window(const QString &label) = 0;

    // Named event to every window, this one included.
    virtual void emitEvent(const QString &name, const boost::json::value &payload) = 0;

    // Runs a host command; throws HostCommandError with the command's text on failure.
    virtual QCoro::Task<boost::json::value> invoke(QString command, boost::json::value args) = 0;

    // The process-wide store for a file of the per-user data folder. Throws StoreError.
    virtual std::shared_ptr<JsonFileStore> openStore(const QString &fileName) = 0;

    // Opens an address with the system; returns an error text, empty on success.
    virtual QString openUrl(const QUrl &url) = 0;
    // Shows a file in the system's file browser; returns an error text, empty on success.
    virtual QString revealPath(const QString &path) = 0;

    // Builds this window's page afresh (a new engine state and new providers), from the event
    // loop: the caller's page is gone once it returns there.
    virtual void reloadPage() = 0;

    // Whether the system asks for less motion (particles and typing effects left out).
    virtual bool reducedMotion() const { return false; }

signals:
    void reducedMotionChanged();
    // A named event that reached this window.
    void event(const QString &name, const boost::json::value &payload);
};

} // namespace zorv
