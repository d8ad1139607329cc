#include "ui/win/qt/dialog_units.h"

#include <QFontMetrics>
#include <QStringList>
#include <climits>
#include <cstdint>

namespace win {

int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) {
        return -1;
    }
    int64_t product = int64_t(number) * numerator;
    int64_t divisor = denominator;
    if (divisor < 0) {
        product = -product;
        divisor = -divisor;
    }
    int64_t quotient =
        product >= 0 ? (product + divisor / 2) / divisor : -((-product + divisor / 2) / divisor);
    if (quotient > INT_MAX || quotient < INT_MIN) {
        return -1;
    }
    return int(quotient);
}

QFont DialogFont(const char* face, int pointSize) {
    // SimSun is rarely installed outside Windows; these CJK faces keep the Chinese texts legible
    // and close in width. Qt's default family follows when none of them is there.
    QStringList families{QString::fromUtf8(face)};
    for (const char* fallback : {"SimSun", "宋体", "WenQuanYi Micro Hei", "Noto Sans CJK SC"}) {
        QString family = QString::fromUtf8(fallback);
        if (!families.contains(family)) {
            families << family;
        }
    }
    QFont font;
    font.setFamilies(families);
    if (pointSize > 0) {
        font.setPointSize(pointSize);
    }
    return font;
}

BaseUnits MeasureBaseUnits(const QFont& font) {
    QFontMetrics metrics(font);
    // The dialog manager's average: the width of the 52 Latin letters over 52, rounded.
    int width =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(width / 26 + 1) / 2, metrics.height()};
}

QRect DialogUnitsToPixels(const BaseUnits& units, int x, int y, int cx, int cy) {
    return QRect(MulDiv(x, units.cx, 4), MulDiv(y, units.cy, 8), MulDiv(cx, units.cx, 4),
                 MulDiv(cy, units.cy, 8));
}

}  // namespace win
