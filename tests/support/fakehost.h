/*
 * Stands in for the host that pages talk to, so a test can drive both sides without real windows.
 * A page's call goes through its bridge to the shared host, which looks up the window by label or
 * records the request for the test to read. State lives in public fields that a test may also set
 * directly, which changes the answers without logging or signalling. Everything the bridges share
 * sits in the host, so a change made through one is seen through the others.
 */
#pragma once

#include "hostbridge.h"

#include <QHash>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A window that records what the page asked of it and answers queries from its fields.
class FakeHostWindow : public zorv::HostWindow {
    Q_OBJECT
public:
    explicit FakeHostWindow(QString label, QObject *parent = nullptr) : HostWindow(parent), name(std::move(label)) {}

    QString label() const override { return name; }
    QPoint outerPosition() const override { return position; }
    QSize outerSize() const override { return size; }
    bool isVisible() const override { return visible; }
    bool isMinimized() const override { return minimized; }
    bool isFocused() const override { return focused; }

    // The field is stored before the signal goes out, so a slot that reads outerPosition() gets
    // the new value. Moving to the same place logs and signals again.
    void setPosition(QPoint physical) override
    {
        position = physical;
        log << QStringLiteral("move %1,%2").arg(physical.x()).arg(physical.y());
        emit moved(physical);
    }
    // Unlike a move, a resize emits nothing here; 300 by 200 is logged as "size 300x200".
    void setSize(QSize physical) override
    {
        size = physical;
        log << QStringLiteral("size %1x%2").arg(physical.width()).arg(physical.height());
    }
    void show() override
    {
        visible = true;
        log << QStringLiteral("show");
        emit visibleChanged(true);
    }
    void hide() override
    {
        visible = false;
        log << QStringLiteral("hide");
        emit visibleChanged(false);
    }
    // Only logs: `focused` keeps its value, so a test that needs a focused window sets the field
    // itself.
    void setFocus() override { log << QStringLiteral("focus"); }
    void setSkipTaskbar(bool skip) override { log << QStringLiteral("skipTaskbar %1").arg(skip); }
    void setAlwaysOnTop(bool onTop) override { log << QStringLiteral("onTop %1").arg(onTop); }
    void unminimize() override { minimized = false; log << QStringLiteral("unminimize"); }
    void startDragging() override { log << QStringLiteral("drag"); }
    std::optional<zorv::Monitor> currentMonitor() const override { return monitor; }
    std::optional<zorv::Monitor> primaryMonitor() const override { return primary; }

    QString name;
    QPoint position;
    QSize size{90, 90};
    bool visible = false;
    bool minimized = false;
    bool focused = false;
    std::optional<zorv::Monitor> monitor;
    std::optional<zorv::Monitor> primary;
    QStringList log;
};

// The host side of one process with two windows; one bridge per page, events reach both.
class FakeHost : public QObject {
    Q_OBJECT
public:
    class Bridge : public zorv::HostBridge {
    public:
        Bridge(FakeHost *host, QString label) : m_host(host), m_label(std::move(label)) {}
        zorv::HostWindow *currentWindow() override { return window(m_label); }
        // An unknown label gives a null pointer, and currentWindow() passes it on.
        zorv::HostWindow *window(const QString &label) override { return m_host->windows.value(label); }
        void emitEvent(const QString &name, const boost::json::value &payload) override
        {
            m_host->emitted << name;
            // The sender's own bridge is in the list too and gets its event back. Slots run inside
            // this loop, so they must not call FakeHost::bridge(), which appends to the list being
            // walked.
            for (Bridge *bridge : std::as_const(m_host->bridges))
                emit bridge->event(name, payload);
        }
        QCoro::Task<boost::json::value> invoke(QString command, boost::json::value args) override
        {
            // Recorded before the error check, so failing commands are listed too. Command "save"
            // with {"a":1} becomes `save {"a":1}`.
            m_host->commands << command + QLatin1Char(' ') + QString::fromStdString(boost::json::serialize(args));
            // Inside a coroutine the throw is kept in the task and reaches the caller when it
            // awaits the result, not at the call.
            if (!m_host->commandError.isEmpty())
                throw zorv::HostCommandError(m_host->commandError);
            co_return boost::json::value();
        }
        std::shared_ptr<zorv::JsonFileStore> openStore(const QString &) override
        {
            // Opened on first use and then shared, whatever name is asked for, so every page works
            // on the same store.
            if (!m_host->store)
                m_host->store = zorv::JsonFileStore::open(m_host->dir.filePath(QStringLiteral("preferences.json")));
            return m_host->store;
        }
        QString openUrl(const QUrl &) override { return {}; }
        QString revealPath(const QString &path) override
        {
            m_host->revealed << path;
            return m_host->revealError;
        }
        void reloadPage() override { ++m_host->reloads; }
        bool reducedMotion() const override { return m_host->reducedMotion; }

    private:
        FakeHost *m_host;
        QString m_label;
    };

    FakeHost()
    {
        windows.insert(QStringLiteral("main"), new FakeHostWindow(QStringLiteral("main"), this));
        windows.insert(QStringLiteral("overlay"), new FakeHostWindow(QStringLiteral("overlay"), this));
        // Set as a field rather than through show(), so the log starts empty. The windows must be
        // inserted first, as main() looks them up.
        main()->visible = true;
    }

    // Each call adds a new bridge owned by the host, even for a label already used; both then
    // receive every event.
    Bridge *bridge(const QString &label)
    {
        auto *bridge = new Bridge(this, label);
        bridge->setParent(this);
        bridges << bridge;
        return bridge;
    }

    FakeHostWindow *main() const { return windows.value(QStringLiteral("main")); }
    FakeHostWindow *overlay() const { return windows.value(QStringLiteral("overlay")); }

    QHash<QString, FakeHostWindow *> windows;
    QList<Bridge *> bridges;
    QStringList emitted;
    QStringList commands;
    QString commandError;
    QStringList revealed;     // paths the pages asked to show in the file browser
    QString revealError;      // the error text showing a file returns
    int reloads = 0;          // page reloads asked for
    bool reducedMotion = false; // what the system's motion setting says (bridges tell a change)
    QTemporaryDir dir;
    // Declared after `dir`, so the host lets go of its share before the directory is removed.
    std::shared_ptr<zorv::JsonFileStore> store;
};
