#pragma once
// Dialog units to pixels, the way the dialog manager of the framework measures them: horizontal
// units are a quarter of the font's average character width, vertical units an eighth of its
// height.

#include <QFont>
#include <QRect>

namespace win {

// a * b / c rounded half away from zero; -1 when c is 0 or the result does not fit in an int.
int MulDiv(int number, int numerator, int denominator);

struct BaseUnits {
    int cx;  // average character width, pixels
    int cy;  // character height, pixels
};

// The template's face at its point size, with CJK fallbacks for machines without that face.
QFont DialogFont(const char* face, int pointSize);

// Measured on the font actually used, so a window keeps its proportions at any size or scale.
BaseUnits MeasureBaseUnits(const QFont& font);

QRect DialogUnitsToPixels(const BaseUnits& units, int x, int y, int cx, int cy);

}  // namespace win
