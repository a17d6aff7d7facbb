#include "scriptedservice.h"

ScriptedService::ScriptedService(Responses initial, int pauseMs)
    : RawHttpServer(
          [this](const Request &request) {
              const qsizetype query = request.target.indexOf('?');
              const QByteArray key = request.method + ' ' + (query < 0 ? request.target : request.target.left(query));
              calls << key;
              const QByteArray response =
                  responses.value(key, RawHttpServer::response(404, "Not Found", "{\"detail\":\"Not Found\"}"));
              if (response.isEmpty())
                  return QList<QByteArray>{};
              // Pieces go out one pause apart: an empty first piece holds the answer back.
              return slow.contains(key) ? QList<QByteArray>{QByteArray(), response} : QList<QByteArray>{response};
          },
          pauseMs),
      responses(std::move(initial))
{
}

void ScriptedService::set(const QByteArray &key, int status, const QByteArray &body)
{
    const QByteArray reason = status == 200 ? "OK" : status == 401 ? "Unauthorized" : "Error";
    responses[key] = RawHttpServer::response(status, reason, body);
}
