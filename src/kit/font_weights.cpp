#include "font_weights.h"

#include <QFont>
#include <QFontDatabase>
#include <cstdlib>

int FontWeights::drawn(const QString& family, int weight) const {
    int nearest = -1;
    // Two faces as near as each other: which of them Qt draws is its own business; the weight
    // asked for stays.
    bool tie = false;
    const QStringList styles = QFontDatabase::styles(family);
    for (const QString& style : styles) {
        if (QFontDatabase::italic(family, style))
            continue;
        const int face = QFontDatabase::weight(family, style);
        if (face == weight)
            return weight;
        if (face <= 0 || face == nearest)
            continue;
        const int distance = std::abs(face - weight);
        if (nearest < 0 || distance < std::abs(nearest - weight)) {
            nearest = face;
            tie = false;
        } else if (distance == std::abs(nearest - weight)) {
            tie = true;
        }
    }
    if (nearest < 0 || tie || (weight >= QFont::Bold && nearest < weight))
        return weight;
    return nearest;
}
