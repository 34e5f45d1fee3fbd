#include "kit/modality.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>

namespace kit {
namespace {

// The popup layer of the item's window, when one exists. QQuickOverlay and QQuickPopupItem are
// private classes of Qt Quick Templates (Qt 6.4): they are found by class name, so the kit links
// neither QtQuickTemplates2 nor its private headers, and the Templates library still loads only
// when the first popup shows. Re-check both names when moving to another Qt minor release.
QQuickItem* overlayOf(const QQuickItem* item) {
    const QQuickWindow* window = item->window();
    if (!window)
        return nullptr;
    for (QQuickItem* child : window->contentItem()->childItems()) {
        if (child->inherits("QQuickOverlay"))
            return child;
    }
    return nullptr;
}

} // namespace

bool coveredByModal(const QQuickItem* item) {
    QQuickItem* overlay = overlayOf(item);
    if (!overlay || !overlay->isVisible())
        return false;
    for (const QQuickItem* ancestor = item; ancestor; ancestor = ancestor->parentItem()) {
        if (ancestor == overlay)
            return false;
    }
    const QList<QQuickItem*> layer = overlay->childItems();
    return std::any_of(layer.begin(), layer.end(), [](const QQuickItem* child) {
        return child->isVisible() && !child->inherits("QQuickPopupItem");
    });
}

} // namespace kit

bool Modality::covers(QQuickItem* item) const {
    return item && kit::coveredByModal(item);
}

#include "moc_modality.cpp"
