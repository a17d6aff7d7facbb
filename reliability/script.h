#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace zorv::reliability {

// One thing the user does in the conversation, and the rows it should add to the thread.
struct Step {
    enum class Kind {
        Send,        // sends the text (with a picture when `picture`) and waits for the answer
        InARow,      // sends the texts one right after the other: the later ones wait in the queue
        QueueAndSteer, // sends the first text; while the answer streams, queues the second and sends it now
        Stop,        // sends the text and stops the answer while it streams
    };

    QString name;
    Kind kind = Kind::Send;
    QStringList texts;
    bool picture = false;
    // The rows the step adds, as letters of shape() in userview.h.
    QString rows;
    // Stop: the answer is cut short; it must be the beginning of the whole answer that this
    // earlier step got.
    int wholeAnswerOf = -1;
    // The service's runs the step takes: a run that ends with the user's message last is
    // followed by one more that answers it.
    int runs = 1;
};

// The conversation the driver holds again and again. The demo agent chooses its answer by the
// words of the message ("markdown", "herramienta", "largo", "falla"); others get its help text.
QList<Step> conversationScript();

} // namespace zorv::reliability
