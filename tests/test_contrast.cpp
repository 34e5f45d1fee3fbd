// Every text and every control edge whose colour the theme chooses can be read, in both themes:
// WCAG 2.1 AA, 4.5:1 for text, 3:1 for large text, for the edge of a control, for the focus ring
// and for a toast against the screen behind it. Measured on the theme's own colours, so that a
// later change of a colour is measured too.
#include "app_harness.h"

#include <QColor>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QTest>
#include <cmath>
#include <memory>

namespace {

// Colours the design gives and the app does not choose: the agent's states (and the status
// circle's tints of them, which are no tokens of their own). They stay as the design has them.
const QStringList kExempt{"connecting", "connected"};

// Colours that draw neither text nor the edge of a control: dividers, the edges of cards, of
// the notice box and of a badge that is no control, shadows, a dialog's backdrop, the press
// overlay (measured through the text drawn on it), and no colour at all.
const QStringList kDecorative{"border", "shadow", "scrim", "pressed", "transparent"};

constexpr double kText = 4.5;
constexpr double kLargeText = 3.0;
constexpr double kEdge = 3.0;

double channel(double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor over(const QColor& top, const QColor& bottom) {
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

// The theme singleton as QML sees it, under a light or a dark system palette.
class ThemeColours {
public:
    explicit ThemeColours(bool dark) {
        AppHarness::setDarkPalette(dark);
        m_engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nimport Narvex.Kit\n"
                          "QtObject { readonly property QtObject theme: Theme }\n",
                          QUrl());
        m_root.reset(component.create());
        if (!m_root)
            qWarning() << component.errorString();
        else
            m_theme = m_root->property("theme").value<QObject*>();
    }
    QObject* theme() const { return m_theme; }
    bool dark() const { return m_theme && m_theme->property("dark").toBool(); }

    // "token", "token@alpha" (the token drawn at that opacity) or "a over b over c", each
    // drawn over the next.
    QColor colour(const QString& expression) const {
        const QStringList layers = expression.split(QStringLiteral(" over "));
        QColor result = token(layers.last());
        for (qsizetype i = layers.size() - 2; i >= 0; --i)
            result = over(token(layers[i]), result);
        return result;
    }

private:
    QColor token(const QString& layer) const {
        const QStringList parts = layer.split(QLatin1Char('@'));
        const QVariant value = m_theme->property(parts.first().toLatin1());
        if (!value.isValid())
            qFatal("no colour %s in the theme", qPrintable(parts.first()));
        QColor colour = value.value<QColor>();
        if (parts.size() > 1)
            colour.setAlphaF(float(colour.alphaF() * parts[1].toDouble()));
        return colour;
    }

    QQmlEngine m_engine;
    std::unique_ptr<QObject> m_root;
    QObject* m_theme = nullptr;
};

struct Pair {
    const char* what;
    const char* front; // "a|b": the better of the two (a surface and its rim)
    const char* back;
    double minimum;
};

// What is drawn on what, as the kit and the screens draw it.
const Pair kPairs[] = {
    // Text.
    {"text on the page", "foreground", "background", kText},
    {"text on a card or a dialog", "foreground", "card", kText},
    {"text on a badge, the chosen tab's track", "foreground", "muted", kText},
    {"text on a pressed badge or button", "foreground", "accent", kText},
    {"selected text in a field", "foreground", "selection", kText},
    {"muted text on the page (placeholders, the stopped status, disabled buttons)",
     "mutedForeground", "background", kText},
    {"muted text on a card (a row's second line)", "mutedForeground", "card", kText},
    {"a tab that is not chosen", "secondaryForeground", "muted", kText},
    {"a row's second line while pressed or hovered", "secondaryForeground", "accent", kText},
    {"a row's second line while hovered", "secondaryForeground", "muted", kText},
    {"a primary button", "primaryForeground", "primary", kText},
    {"a primary button, pressed", "primaryForeground", "pressed over primary", kText},
    {"a tooltip", "primaryForeground", "primary", kText},
    {"a destructive button (停止)", "destructiveForeground", "destructive", kText},
    {"a destructive button, pressed", "destructiveForeground", "pressed over destructive", kText},
    {"the error box's text", "destructiveText", "destructive@0.08 over background", kText},
    {"a toast", "toastForeground", "toastSurface", kText},
    {"an error toast", "destructiveForeground", "destructive", kText},
    // Icons beside text and the headline sizes would pass at 3:1; they are held to the text's
    // ratio where they share its colour, and to this where they do not.
    {"an icon on a badge", "mutedForeground", "muted", kLargeText},
    // Edges of controls.
    {"a field's, an outlined or disabled button's edge", "input", "background", kEdge},
    {"the same on a card", "input", "card", kEdge},
    {"the chosen tab's edge", "input", "muted", kEdge},
    {"the error box's edge", "destructiveText", "background", kEdge},
    {"a primary button on the page", "primary", "background", kEdge},
    {"a primary button on a card", "primary", "card", kEdge},
    {"a destructive button on the page", "destructive", "background", kEdge},
    // The focus ring, and a focused field's border, against what lies around the control.
    {"the focus ring on the page", "ring", "background", kEdge},
    {"the focus ring on a card", "ring", "card", kEdge},
    {"the focus ring on the tabs' track", "ring", "muted", kEdge},
    // A toast against the screen behind it: its surface, or its rim where the surface is close
    // to what is behind.
    {"a toast over the page", "toastSurface|toastEdge", "background", kEdge},
    {"a toast over a card", "toastSurface|toastEdge", "card", kEdge},
    {"a toast over a dialog's backdrop", "toastSurface|toastEdge", "scrim over background", kEdge},
    {"an error toast over the page", "destructive|toastEdge", "background", kEdge},
    {"an error toast over a card", "destructive|toastEdge", "card", kEdge},
    {"an error toast over a dialog's backdrop", "destructive|toastEdge", "scrim over background",
     kEdge},
};

} // namespace

class TestContrast : public QObject {
    Q_OBJECT
private slots:
    void meetsTheRatio_data();
    void meetsTheRatio();
    void everyColourIsMeasured_data();
    void everyColourIsMeasured();
};

void TestContrast::meetsTheRatio_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("front");
    QTest::addColumn<QString>("back");
    QTest::addColumn<double>("minimum");
    for (const bool dark : {false, true}) {
        for (const Pair& pair : kPairs) {
            QTest::addRow("%s: %s", dark ? "dark" : "light", pair.what)
                << dark << QString::fromLatin1(pair.front) << QString::fromLatin1(pair.back)
                << pair.minimum;
        }
    }
}

void TestContrast::meetsTheRatio() {
    QFETCH(bool, dark);
    QFETCH(QString, front);
    QFETCH(QString, back);
    QFETCH(double, minimum);
    const ThemeColours theme(dark);
    QVERIFY(theme.theme());
    QCOMPARE(theme.dark(), dark);
    const QColor behind = theme.colour(back);
    double best = 0;
    QString drawn;
    for (const QString& option : front.split(QLatin1Char('|'))) {
        const double ratio = contrast(theme.colour(option), behind);
        if (ratio > best) {
            best = ratio;
            drawn = theme.colour(option).name();
        }
    }
    QVERIFY2(best >= minimum, qPrintable(QStringLiteral("%1 on %2: %3:1, needs %4:1")
                                             .arg(drawn, behind.name())
                                             .arg(best, 0, 'f', 2)
                                             .arg(minimum)));
}

void TestContrast::everyColourIsMeasured_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// A colour added to the theme is measured, or named above as the design's or as decoration.
void TestContrast::everyColourIsMeasured() {
    QFETCH(bool, dark);
    const ThemeColours theme(dark);
    QVERIFY(theme.theme());
    QStringList named = kExempt + kDecorative;
    for (const Pair& pair : kPairs) {
        for (const QString& side :
             {QString::fromLatin1(pair.front), QString::fromLatin1(pair.back)}) {
            for (const QString& part :
                 side.split(QRegularExpression(QStringLiteral("\\||@| over "))))
                named << part;
        }
    }
    const QMetaObject* meta = theme.theme()->metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.metaType() != QMetaType::fromType<QColor>())
            continue;
        QVERIFY2(named.contains(QString::fromLatin1(property.name())),
                 qPrintable(QStringLiteral("%1 is neither measured nor named as exempt")
                                .arg(QString::fromLatin1(property.name()))));
    }
}

QTEST_MAIN(TestContrast)
#include "test_contrast.moc"
