#pragma once

#include <QObject>

#include <memory>

namespace zorv {

// Whether this machine has a network to reach out on, kept current: the page's online flag
// follows one of these. A source says so both ways, for as long as it lives.
class Reachability : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool online() const = 0;

    // The platform's source: the kernel's routes and addresses on Linux, Qt's network
    // information elsewhere (and where the kernel refuses to tell). None when neither is
    // there; the page then counts as online.
    static std::unique_ptr<Reachability> system();

signals:
    void onlineChanged(bool online);
};

} // namespace zorv
