#include "kit/accessibility.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qquickitem_p.h>
#include <algorithm>

namespace kit {
namespace {

// The popup layer of the item's window, when one exists.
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

// True while a modal popup covers the item: the popup layer then holds a backdrop (an item that
// is not itself a popup) and the item lies outside the layer.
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

class KitControlAccessible : public QAccessibleQuickItem {
public:
    using QAccessibleQuickItem::QAccessibleQuickItem;

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleQuickItem::state();
        if (!item()->isEnabled()) {
            state.disabled = true;
            state.focusable = false;
        }
        if (item()->property("busy").toBool())
            state.busy = true;
        if (coveredByModal(item())) {
            state.invisible = true;
            state.focusable = false;
        }
        return state;
    }

    QStringList actionNames() const override {
        if (!pressable())
            return {};
        return QAccessibleQuickItem::actionNames();
    }

    void doAction(const QString& actionName) override {
        if (pressable())
            QAccessibleQuickItem::doAction(actionName);
    }

private:
    bool pressable() const {
        return item()->isEnabled() && item()->property("interactive").toBool() &&
               !item()->property("busy").toBool() && !coveredByModal(item());
    }
};

// Everything else a screen reader reaches under an open dialog (texts, fields) is hidden too.
class CoveredItemAccessible : public QAccessibleQuickItem {
public:
    using QAccessibleQuickItem::QAccessibleQuickItem;

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleQuickItem::state();
        if (coveredByModal(item())) {
            state.invisible = true;
            state.focusable = false;
        }
        return state;
    }
    QStringList actionNames() const override {
        return coveredByModal(item()) ? QStringList() : QAccessibleQuickItem::actionNames();
    }
    void doAction(const QString& actionName) override {
        if (!coveredByModal(item()))
            QAccessibleQuickItem::doAction(actionName);
    }
};

QAccessibleInterface* kitFactory(const QString& className, QObject* object) {
    Q_UNUSED(className);
    auto* item = qobject_cast<QQuickItem*>(object);
    // Only the items a screen reader sees: those with an accessible role of their own. Plain
    // containers keep Qt's own handling. An item may be asked for before it is in a window, and
    // its interface is kept for its life, so nothing here may depend on where it stands now.
    if (!item || !QQuickItemPrivate::get(item)->isAccessible)
        return nullptr;
    if (item->property("kitControl").toBool())
        return new KitControlAccessible(item);
    return new CoveredItemAccessible(item);
}

} // namespace

void installAccessibility() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(kitFactory);
}

} // namespace kit
