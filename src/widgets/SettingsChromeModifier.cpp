#include "widgets/SettingsChromeModifier.h"

#include <QAbstractScrollArea>
#include <QPalette>
#include <QWidget>

void SettingsChromeModifier::apply(QWidget* form)
{
    if (!form)
        return;
    QPalette palette = form->palette();
    const QColor window = palette.color(QPalette::Window);
    form->setBackgroundRole(QPalette::Window);
    form->setAutoFillBackground(true);
    form->setPalette(palette);
    // A scrolling form shows the window colour behind its content too.
    if (auto* scroll = qobject_cast<QAbstractScrollArea*>(form)) {
        scroll->setFrameShape(QFrame::NoFrame);
        QPalette viewportPalette = scroll->viewport()->palette();
        viewportPalette.setColor(QPalette::Window, window);
        scroll->viewport()->setPalette(viewportPalette);
        scroll->viewport()->setBackgroundRole(QPalette::Window);
        scroll->viewport()->setAutoFillBackground(true);
    }
}
