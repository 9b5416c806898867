/*
 * Builds the two-button row under a sheet. The constructor puts a stretch first and then calls
 * addButtons() on itself. A caller with a row of its own can call addButtons() directly to get the
 * same pair appended to that row.
 */
#include "widgets/SheetButtonBar.h"

#include <QPushButton>

SheetButtonBar::SheetButtonBar(const QString& confirmText, const QString& confirmObjectName, QWidget* parent)
{
    // The stretch takes up the free space, so the buttons land at the trailing edge.
    addStretch(1);
    const Buttons buttons = addButtons(this, confirmText, confirmObjectName, parent);
    m_cancel = buttons.cancel;
    m_confirm = buttons.confirm;
}

SheetButtonBar::Buttons SheetButtonBar::addButtons(QHBoxLayout* row, const QString& confirmText,
                                                   const QString& confirmObjectName, QWidget* parent)
{
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), parent);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Cancel does not become the default when it takes focus, so Return keeps pressing the
    // confirming button.
    cancel->setAutoDefault(false);
    row->addWidget(cancel);
    auto* confirm = new QPushButton(confirmText, parent);
    confirm->setObjectName(confirmObjectName);
    confirm->setDefault(true);
    row->addWidget(confirm);
    return {cancel, confirm};
}
