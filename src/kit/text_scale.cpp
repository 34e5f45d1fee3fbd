#include "text_scale.h"

#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformtheme.h>
#include <algorithm>

namespace {

// The body text of the platform when the user has changed nothing. iOS: the body text style at
// the default content size (Qt's iOS theme gives that style as the system font). Desktops: the
// size Qt's own desktop theme gives when the desktop sets none; a desktop whose font is larger
// (by default, as GNOME's 11 pt, or by the user's choice) makes the app's text larger too.
#ifdef Q_OS_IOS
constexpr qreal kPlatformBodyPointSize = 17;
#else
constexpr qreal kPlatformBodyPointSize = 9;
#endif

} // namespace

TextScale::TextScale(QObject* parent) : QObject(parent) {
    bool ok = false;
    const qreal forced = qEnvironmentVariable("NARVEX_TEXT_SCALE").toDouble(&ok);
    if (ok && forced > 0) {
        m_fixed = true;
        m_factor = std::clamp(forced, kMinimum, kMaximum);
        return;
    }
    // A platform without a theme font of its own (offscreen, minimal) starts at the designed
    // size; a later change of the application's font still counts against the first one.
    const QPlatformTheme* theme = QGuiApplicationPrivate::platformTheme();
    const bool themeFont = theme && theme->font(QPlatformTheme::SystemFont);
    m_referencePointSize =
        themeFont ? kPlatformBodyPointSize : QGuiApplication::font().pointSizeF();
    update();
    // iOS re-reads the font on a change of Dynamic Type and tells the windows by a theme change;
    // QGuiApplication::setFont sends a font change.
    qApp->installEventFilter(this);
}

bool TextScale::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() == QEvent::ApplicationFontChange && watched == qApp) ||
        event->type() == QEvent::ThemeChange)
        update();
    return QObject::eventFilter(watched, event);
}

void TextScale::update() {
    const qreal size = QGuiApplication::font().pointSizeF();
    if (m_fixed || size <= 0 || m_referencePointSize <= 0)
        return;
    const qreal factor = std::clamp(size / m_referencePointSize, kMinimum, kMaximum);
    if (qFuzzyCompare(factor, m_factor))
        return;
    m_factor = factor;
    emit factorChanged();
}

#include "moc_text_scale.cpp"
