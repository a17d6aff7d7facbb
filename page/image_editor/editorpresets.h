#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace zorv {

// The preset tables as the panels read them: rows of plain values, and a perspective tile's cube
// as path text for Qt Quick Shapes. Read-only data, the same for every page.
class EditorPresets : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList perspectives READ perspectives CONSTANT)
    Q_PROPERTY(QVariantList genres READ genres CONSTANT)
    Q_PROPERTY(QVariantList lighting READ lighting CONSTANT)
    Q_PROPERTY(QVariantList styles READ styles CONSTANT)
public:
    using QObject::QObject;

    QVariantList perspectives() const;
    QVariantList genres() const;
    QVariantList lighting() const;
    QVariantList styles() const;

    // The filled faces of a perspective's cube ({path, opacity}) and its twelve edges as one path.
    Q_INVOKABLE QVariantList cubeFaces(int perspective) const;
    Q_INVOKABLE QString cubeEdges(int perspective) const;
};

} // namespace zorv
