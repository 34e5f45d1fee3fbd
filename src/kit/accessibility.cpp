#include "kit/accessibility.h"

#include "kit/announcer.h"
#include "kit/modality.h"

#include <QAccessible>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqml.h>
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qquickaccessibleattached_p.h>
#include <QtQuick/private/qquickitem_p.h>
#include <algorithm>

namespace kit {
namespace {

// A list hides the rows it no longer shows (filtered away, scrolled out, dropped from its model
// and kept for reuse) by culling them, not by `visible`: they stay in the tree, and Qt's own
// interface would still call them showing.
bool culled(const QQuickItem* item) {
    for (; item; item = item->parentItem()) {
        if (QQuickItemPrivate::get(item)->culled)
            return true;
    }
    return false;
}

// Qt Quick's own accessible item, told what Qt 6.4 leaves out: whether the item is enabled,
// whether it is busy (the kit's controls say so with `busy`), and whether a modal dialog covers
// it. A kit control that is not `interactive` (an information row) offers no press either.
//
// QAccessibleQuickItem is private API (qaccessiblequickitem_p.h, no compatibility promise):
// rebuild and run TestViews::screenReaderHearsDisabledBusyAndModal and tests/a11y with every
// new Qt minor release. The class as a whole stays as long as Qt Quick has no public way to give
// a plain Item these states; the list of workarounds: docs/architecture.md.
class KitAccessible : public QAccessibleQuickItem, public QAccessibleEditableTextInterface {
public:
    using QAccessibleQuickItem::QAccessibleQuickItem;

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleQuickItem::state();
        // Qt 6.4.2's QAccessibleQuickItem::state() ignores Item.enabled: a disabled plain Item
        // with a button role reads "enabled, sensitive" on the accessibility bus. Later
        // qtdeclarative sources set `disabled` and clear `focusable` there themselves; the
        // release that brought it is not established here, so this stays ungated. Remove these
        // lines when the oldest Qt the app is built with does it (the test above tells).
        if (!item()->isEnabled()) {
            state.disabled = true;
            state.focusable = false;
        }
        if (item()->property("busy").toBool())
            state.busy = true;
        // Qt 6.4.2 gives a TextInput neither the editable state nor the editable-text
        // interface: Orca reads every field as "只读" and offers no way to change it. No Qt bug
        // report or fixing release was established here; remove this and editableField() when
        // the oldest Qt reports `editable` on a TextInput itself (tests/a11y tells).
        if (editableField()) {
            state.editable = true;
            state.readOnly = false;
            state.multiLine = false;
        }
        // The announcements speak over a dialog too: they lie outside the popup layer.
        const Announcer* announcer = Announcer::of(qmlEngine(item()));
        const QQuickItem* announcements = announcer ? announcer->speaker() : nullptr;
        const bool speaker = announcements && announcements->isAncestorOf(item());
        if ((!speaker && coveredByModal(item())) || culled(item())) {
            state.invisible = true;
            state.focusable = false;
        }
        return state;
    }

    // A popup's frame announces itself as a dialog; the kit names its dialogs on their content,
    // so an unnamed frame is only a grouping, not a second, nameless dialog.
    //
    // The name is read from the Accessible attached object, never through text(): Qt 6.4's
    // QAccessibleQuickItem::text() asks role() again, and this override would recurse until the
    // stack overflows (every popup a screen reader inspected: toasts, dialogs, tooltips).
    // state(), actionNames() and doAction() below use the base class or plain item properties
    // only, for the same reason.
    QAccessible::Role role() const override {
        const QAccessible::Role role = QAccessibleQuickItem::role();
        if (role == QAccessible::Dialog && item()->inherits("QQuickPopupItem") &&
            ownName().isEmpty())
            return QAccessible::Grouping;
        return role;
    }

    QStringList actionNames() const override {
        return pressable() ? QAccessibleQuickItem::actionNames() : QStringList();
    }

    void doAction(const QString& actionName) override {
        if (pressable())
            QAccessibleQuickItem::doAction(actionName);
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::EditableTextInterface && editableField())
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleQuickItem::interface_cast(type);
    }

    // The editable-text interface, through TextInput's own invokable methods, so that a screen
    // reader's edits go the same way as typed ones (validators, onTextChanged, the state bound
    // to the field).
    void deleteText(int startOffset, int endOffset) override {
        if (editableField())
            QMetaObject::invokeMethod(item(), "remove", Q_ARG(int, startOffset),
                                      Q_ARG(int, endOffset));
    }

    void insertText(int offset, const QString& text) override {
        if (editableField())
            QMetaObject::invokeMethod(item(), "insert", Q_ARG(int, offset), Q_ARG(QString, text));
    }

    void replaceText(int startOffset, int endOffset, const QString& text) override {
        deleteText(startOffset, endOffset);
        insertText(startOffset, text);
    }

    // Qt 6.4.2's QAccessibleQuickItem::attributes() answers every offset with the empty range
    // 0-0. Orca splits a line by the ranges of its attributes (the language), finds none that
    // holds a character and reads the field as empty, whatever it holds. One range over the
    // whole text, without attributes.
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        Q_UNUSED(offset);
        *startOffset = 0;
        *endOffset = characterCount();
        return QString();
    }

private:
    // A text field the user can type into: Qt Quick gives a TextInput the editable-text role.
    bool editableField() const {
        return item()->inherits("QQuickTextInput") && item()->isEnabled() &&
               !item()->property("readOnly").toBool() &&
               QAccessibleQuickItem::role() == QAccessible::EditableText;
    }

    QString ownName() const {
        const QQuickAccessibleAttached* attached =
            QQuickAccessibleAttached::attachedProperties(item());
        return attached ? attached->name() : QString();
    }

    bool pressable() const {
        const QVariant interactive = item()->property("interactive");
        return item()->isEnabled() && (!interactive.isValid() || interactive.toBool()) &&
               !item()->property("busy").toBool() && !coveredByModal(item());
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
    return new KitAccessible(item);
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

void KitAccessibility::groupFrameOf(QQuickItem* content) const {
    QQuickItem* frame = content ? content->parentItem() : nullptr;
    if (!frame || !frame->inherits("QQuickPopupItem"))
        return;
    // A role set on the attached object is kept: Qt Quick Controls set theirs only where none
    // was set.
    if (auto* attached = qobject_cast<QQuickAccessibleAttached*>(
            qmlAttachedPropertiesObject<QQuickAccessibleAttached>(frame, true)))
        attached->setRole(QAccessible::Grouping);
}

namespace {

void tellShowing(QQuickItem* item) {
    for (QQuickItem* child : item->childItems()) {
        // The popup layer holds the dialog itself, which tells its own showing.
        if (child->inherits("QQuickOverlay") || !child->isVisible())
            continue;
        if (QQuickItemPrivate::get(child)->isAccessible) {
            if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(child)) {
                QAccessibleEvent event(iface, iface->state().invisible ? QAccessible::ObjectHide
                                                                       : QAccessible::ObjectShow);
                QAccessible::updateAccessibility(&event);
            }
        }
        tellShowing(child);
    }
}

} // namespace

void KitAccessibility::coverChanged(QQuickItem* item) const {
    if (!item || !item->window() || !QAccessible::isActive())
        return;
    // After the popup's own hide has run: the backdrop is gone once the event loop turns.
    QPointer<QQuickWindow> window = item->window();
    QTimer::singleShot(0, window, [window] {
        if (window)
            tellShowing(window->contentItem());
    });
}

#include "moc_accessibility.cpp"
