#pragma once

#include <QPainterPath>
#include <QRawFont>
#include <QString>

namespace kit {

// The bundled icon font (a subset of the Material Design icons, cut to the glyphs Icons.qml
// names), read once from the app's resources at a reference size. Icons draw its outlines
// scaled to their own size: no font engine per icon size, and nothing added to the system's
// font database (a font added there while a window exists makes the window lay out every text
// again). Invalid if the resource cannot be read. For the GUI thread only: a font belongs to
// the thread that made it.
const QRawFont& iconFont();

// The outline of `icon`'s glyph in the unit square of the font's em (the baseline at the
// ascent), kept once made; empty for a code point the font lacks. For the GUI thread only.
QPainterPath iconOutline(const QString& icon);

} // namespace kit
