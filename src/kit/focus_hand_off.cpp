#include "kit/focus_hand_off.h"

#include "kit/modality.h"

#include <QQuickWindow>

namespace {

// Visible and enabled is not enough: a page the stack keeps beside the shown one, or anything
// under an open dialog, is visible to Qt but not to the user.
bool canTakeFocus(const QQuickItem* item) {
    if (!item || !item->isVisible() || !item->isEnabled() || !item->window())
        return false;
    const QRectF onScreen = item->mapRectToScene(item->boundingRect());
    const QRectF window(QPointF(0, 0), item->window()->size());
    return onScreen.intersects(window) && !kit::coveredByModal(item);
}

} // namespace

void FocusHandOff::handOn(QQuickItem* from, QQuickItem* preferred) const {
    if (!from || !from->window())
        return;
    // Still on the control (or inside it: a field's input), or fallen back to a scope around it.
    const QQuickItem* now = from->window()->activeFocusItem();
    const bool lost = !now || now == from || from->isAncestorOf(now) || now->isAncestorOf(from);
    if (!lost)
        return;
    QQuickItem* target = canTakeFocus(preferred) ? preferred : nullptr;
    // The chain is a ring: it comes back to `from` once it has offered every item.
    for (QQuickItem* next = from->nextItemInFocusChain(true); !target && next && next != from;
         next = next->nextItemInFocusChain(true)) {
        if (canTakeFocus(next) && !from->isAncestorOf(next))
            target = next;
    }
    if (target)
        target->forceActiveFocus(Qt::TabFocusReason);
}

void FocusHandOff::placeWithin(QQuickItem* scope, QQuickItem* item) const {
    for (QQuickItem* step = item; step && step != scope; step = step->parentItem()) {
        if (step == item || step->isFocusScope())
            step->setFocus(true);
    }
}

#include "moc_focus_hand_off.cpp"
