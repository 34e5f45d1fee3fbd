import QtQuick
import QtQuick.Shapes
import Narvex.Kit

// Masks the corners of whatever it covers with `color`, so an image appears clipped to a
// rounded rectangle of `radius` on a plain background.
Shape {
    id: mask
    property real radius: Math.min(Theme.radiusLarge, width / 2, height / 2)
    property color color: Theme.background

    ShapePath {
        fillColor: mask.color
        strokeColor: Theme.transparent
        fillRule: ShapePath.OddEvenFill
        startX: 0; startY: 0
        PathLine { x: mask.width; y: 0 }
        PathLine { x: mask.width; y: mask.height }
        PathLine { x: 0; y: mask.height }
        PathLine { x: 0; y: 0 }
        PathMove { x: mask.radius; y: 0 }
        PathLine { x: mask.width - mask.radius; y: 0 }
        PathArc { x: mask.width; y: mask.radius; radiusX: mask.radius; radiusY: mask.radius }
        PathLine { x: mask.width; y: mask.height - mask.radius }
        PathArc { x: mask.width - mask.radius; y: mask.height; radiusX: mask.radius; radiusY: mask.radius }
        PathLine { x: mask.radius; y: mask.height }
        PathArc { x: 0; y: mask.height - mask.radius; radiusX: mask.radius; radiusY: mask.radius }
        PathLine { x: 0; y: mask.radius }
        PathArc { x: mask.radius; y: 0; radiusX: mask.radius; radiusY: mask.radius }
    }
}
