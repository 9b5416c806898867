/*
 * Shared helpers for the assistant views: a divider that fills its background in the separator
 * colour taken from its parent's palette, and a layout emptier.
 */
#include "assistant/AssistantLayout.h"

#include "assistant/AssistantColors.h"

#include <QBoxLayout>
#include <QFrame>

namespace AssistantLayout {

QFrame* makeDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    recolorDivider(line);
    return line;
}

void recolorDivider(QFrame* divider)
{
    QPalette colors = divider->palette();
    colors.setColor(QPalette::Window, AssistantColors::separator(divider->parentWidget() ? divider->parentWidget()->palette()
                                                                                      : divider->palette()));
    divider->setPalette(colors);
}

void clear(QBoxLayout* layout)
{
    // takeAt(0) returns null once the layout is empty, which ends the loop; widgets vanish at once
    // but are deleted only back in the event loop.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace AssistantLayout
