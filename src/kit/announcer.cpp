#include "kit/announcer.h"

#include <QQmlEngine>

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QtQml/qqml.h>
#include <QtQuick/private/qquickaccessibleattached_p.h>
#endif

Announcer::Announcer(Native native, QQmlEngine* engine)
    : QObject(engine), m_native(std::move(native)) {
    // The engine holds it as its child; QML must not collect it.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
}

Announcer* Announcer::of(QQmlEngine* engine) {
    if (!engine)
        return nullptr;
    if (auto* announcer = engine->findChild<Announcer*>(QString(), Qt::FindDirectChildrenOnly))
        return announcer;
    return new Announcer({}, engine);
}

Announcer* Announcer::create(QQmlEngine* qmlEngine, QJSEngine* jsEngine) {
    Q_UNUSED(jsEngine);
    return of(qmlEngine);
}

void Announcer::announce(const QString& text) {
    if (text.isEmpty())
        return;
    if (m_native) {
        m_native(text);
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
