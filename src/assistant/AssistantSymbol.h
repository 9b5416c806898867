#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

// The line symbols of the assistant views, drawn from paths so they look the
// same with or without an icon theme and take the colour they are given.
namespace AssistantSymbol {

enum class Name {
    sparkles,
    playFill,
    textInsert,
    docOnDoc,
    ellipsisCircle,
    trash,
    gearshape,
    textAlignLeft,
    questionmarkBubble,
    wrenchAndScrewdriver,
    terminal,
    textCursor,
    checkmarkShield,
    wandAndStars,
    arrowUpCircleFill,
    exclamationmarkTriangle,
    exclamationmarkTriangleFill,
    xmarkCircleFill,
};

// The symbol in a square of `size` logical pixels.
QPixmap pixmap(Name name, int size, const QColor& color, qreal devicePixelRatio = 1.0);
// The symbol at the usual sizes; the disabled mode is drawn in `disabledColor`
// (faded `color` when that is invalid).
QIcon icon(Name name, const QColor& color, const QColor& disabledColor = QColor());

} // namespace AssistantSymbol
