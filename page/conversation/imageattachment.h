#pragma once

#include <QList>
#include <QString>

namespace zorv {

// An image attached to a message: always a JPEG data URL.
struct ImageAttachment {
    QString id;
    QString name;
    QString url;

    bool operator==(const ImageAttachment &) const = default;
};

using ImageAttachments = QList<ImageAttachment>;

} // namespace zorv
