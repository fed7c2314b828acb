#pragma once
// The chevron drawn on navigation and menu buttons.

#include <QIcon>

// A chevron pointing left, right or (any other direction) down, `size`
// pixels square, in the text colour; faded when its button is disabled: the
// style's own disabled tint leaves a light glyph as bright as an enabled one
// on the dark background.
QIcon QVChevronIcon(Qt::ArrowType direction, int size = 16);

// The size of the downward chevron on every image-only button that opens a
// menu (the Tools menu, a row's actions).
constexpr int QVMenuChevronSize = 12;
