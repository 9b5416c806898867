#include "settings/SheetButtonBar.h"

#include <QPushButton>

SheetButtonBar::SheetButtonBar(const QString& confirmText, const QString& confirmObjectName, QWidget* parent)
{
    addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), parent);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setAutoDefault(false);
    addWidget(m_cancel);
    m_confirm = new QPushButton(confirmText, parent);
    m_confirm->setObjectName(confirmObjectName);
    m_confirm->setDefault(true);
    addWidget(m_confirm);
}
