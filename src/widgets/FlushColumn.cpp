/*
 * Builds a vertical layout installed on the owner, with zero margins and zero spacing.
 */
#include "widgets/FlushColumn.h"

#include <QVBoxLayout>

QVBoxLayout* flushColumn(QWidget* owner)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}
