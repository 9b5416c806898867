#include "widgets/SettingsChromeModifier.h"

#include <QAbstractScrollArea>
#include <QPalette>
#include <QWidget>

void SettingsChromeModifier::apply(QWidget* form)
{
    if (!form)
        return;
    // Roles, not copied colours, so a change of appearance recolours it.
    form->setBackgroundRole(QPalette::Window);
    form->setAutoFillBackground(true);
    // A scrolling form shows the window colour behind its content too.
    if (auto* scroll = qobject_cast<QAbstractScrollArea*>(form)) {
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->viewport()->setBackgroundRole(QPalette::Window);
        scroll->viewport()->setAutoFillBackground(true);
    }
}
