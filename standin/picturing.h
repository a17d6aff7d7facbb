#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

// The stand-in's "AI" pictures: drawn with QPainter from what was asked, so each result shows its
// request (prompt, model, inputs) and differs when the request differs.
namespace zorv::standin::picturing {

// The size of a result: the aspect ratio ("16:9"; "match_input_image" follows the input, square
// without one) at the long side of a resolution ("1K" 1024, "2K" 1536, "4K" 2048; none is 1024).
QSize canvasSize(const QString &aspectRatio, const QString &resolution, QSize input);

QImage generated(const QString &prompt, const QString &model, QSize size, const QList<QImage> &inputs);
// The input fitted into a new frame whose empty sides are filled with a blurred copy of it.
QImage reshaped(const QImage &input, QSize size);
// The border's colour (and what is close to it) made transparent.
QImage withoutBackground(const QImage &input);
// The mask's white part (stretched to the image) painted over with a pattern of the prompt.
QImage repainted(const QImage &input, const QImage &mask, const QString &prompt);

// A picture for a news article, with its title on it.
QImage cover(const QString &title, QSize size, int seed);
// A short QuickTime movie (Photo-JPEG frames) of the emblem turning: the news feed's sample video.
QByteArray sampleMovie(QSize size, int frames, int framesPerSecond);

} // namespace zorv::standin::picturing
