#include "font_weights.h"

#include <QFont>
#include <QFontDatabase>
#include <cstdlib>

int FontWeights::drawn(const QString& family, int weight) const {
    int nearest = -1;
    // Two faces as near as each other: which of them Qt draws is its own business; the weight
    // asked for stays. Qt measures nearness in steps of ten.
    bool tie = false;
    const auto distance = [weight](int face) { return std::abs(face - weight) / 10; };
    const QStringList styles = QFontDatabase::styles(family);
    for (const QString& style : styles) {
        // Upright faces only (italic and oblique ones are drawn for slanted text).
        if (QFontDatabase::font(family, style, 12).style() != QFont::StyleNormal)
            continue;
        const int face = QFontDatabase::weight(family, style);
        if (face == weight)
            return weight;
        if (face <= 0 || face == nearest)
            continue;
        if (nearest < 0 || distance(face) < distance(nearest)) {
            nearest = face;
            tie = false;
        } else if (distance(face) == distance(nearest)) {
            tie = true;
        }
    }
    if (nearest < 0 || tie || (weight >= QFont::Bold && nearest < weight))
        return weight;
    return nearest;
}
