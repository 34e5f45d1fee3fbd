#include "line_balance.h"

#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

int LineBalance::lines(const QString& text, const QFont& font, qreal width, qreal* widest) {
    QString laidOut = text;
    // As Text does: a newline is a line separator in one paragraph.
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    int count = 0;
    qreal wide = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        wide = std::max(wide, line.naturalTextWidth());
        ++count;
    }
    layout.endLayout();
    if (widest)
        *widest = wide;
    return count;
}

qreal LineBalance::width(const QString& text, const QFont& font, qreal width) const {
    if (text.isEmpty() || width <= 1)
        return width;
    const int count = lines(text, font, width);
    if (count < 2)
        return width;
    // The fewest lines need not be reached at every narrower width (a long word may wrap
    // otherwise), so the search keeps to widths that lay out in `count` lines.
    qreal low = 1;      // takes more lines
    qreal high = width; // takes `count` lines
    while (high - low > 1) {
        const qreal middle = std::floor((low + high) / 2);
        if (lines(text, font, middle) <= count)
            high = middle;
        else
            low = middle;
    }
    // A pixel to spare against rounding, never wider than given.
    return std::min(width, high + 1);
}

#include "moc_line_balance.cpp"
