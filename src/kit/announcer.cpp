#include "kit/announcer.h"

#include <QQmlEngine>

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QtQml/qqml.h>
#include <QtQuick/private/qquickaccessibleattached_p.h>
#endif

namespace {

Announcer::Native& native() {
    static Announcer::Native announcer;
    return announcer;
}

} // namespace

Announcer* Announcer::instance() {
    static auto* announcer = new Announcer;
    return announcer;
}

Announcer* Announcer::create(QQmlEngine* qmlEngine, QJSEngine* jsEngine) {
    Q_UNUSED(qmlEngine);
    Q_UNUSED(jsEngine);
    Announcer* announcer = instance();
    // One instance for the life of the process, whichever engine asks.
    QJSEngine::setObjectOwnership(announcer, QJSEngine::CppOwnership);
    return announcer;
}

void Announcer::setNative(Native announcer) {
    native() = std::move(announcer);
}

void Announcer::announce(const QString& text) {
    if (text.isEmpty())
        return;
    if (native()) {
        native()(text);
        return;
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    if (m_speaker) {
        if (auto* attached = qobject_cast<QQuickAccessibleAttached*>(
                qmlAttachedPropertiesObject<QQuickAccessibleAttached>(m_speaker, true))) {
            attached->announce(text);
            return;
        }
    }
#endif
    m_text = text;
    emit announced();
}

void Announcer::setSpeaker(QQuickItem* speaker) {
    if (m_speaker == speaker)
        return;
    m_speaker = speaker;
    emit speakerChanged();
}

#include "moc_announcer.cpp"
