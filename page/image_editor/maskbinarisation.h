#pragma once

#include <QImage>
#include <QSize>

namespace zorv::maskbinarisation {

// The mask as the inpainting request sends it: `size` pixels, opaque white where the mask is
// painted, opaque black elsewhere. The mask is stretched over a black canvas of that size; a pixel
// counts as painted when its largest colour channel reaches 128. A Grayscale8 mask is coverage
// (0 empty .. 255 painted) of the mask colour, whose largest channel is the coverage itself.
// A null image when no pixel is painted. Pure and slow on large images: run it off the UI thread.
QImage binarise(const QImage &mask, const QSize &size);

// The PNG bytes of a binarised mask.
QByteArray encodePng(const QImage &image);

} // namespace zorv::maskbinarisation
