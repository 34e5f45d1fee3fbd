#pragma once

#include <QRawFont>

namespace kit {

// The bundled icon font (a subset of the Material Design icons, cut to the glyphs Icons.qml
// names), read once from the app's resources at a reference size. Icons draw its outlines
// scaled to their own size: no font engine per icon size, and nothing added to the system's
// font database (a font added there while a window exists makes the window lay out every text
// again). Invalid if the resource cannot be read.
const QRawFont& iconFont();

} // namespace kit
