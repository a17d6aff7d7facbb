#pragma once

#include "rawhttpserver.h"

#include <QMap>
#include <QSet>

// A scripted service on a free loopback port: each "METHOD /path" (the query left out) answers
// with the raw response set for it; a key set to an empty response takes the request and never
// answers; anything else is a 404 with a JSON detail. Every request is recorded, as in
// RawHttpServer, and its key in `calls`. A key in `slow` answers only after the pause given at
// construction, so a test can act while that request is still in flight.
class ScriptedService : public RawHttpServer {
public:
    using Responses = QMap<QByteArray, QByteArray>;

    explicit ScriptedService(Responses initial = {}, int pauseMs = 0);

    // A complete response with the usual status text.
    void set(const QByteArray &key, int status, const QByteArray &body);
    void hang(const QByteArray &key) { responses[key] = QByteArray(); }
    int count(const QByteArray &key) const { return int(calls.count(key)); }

    Responses responses;
    QList<QByteArray> calls;
    QSet<QByteArray> slow;
};
