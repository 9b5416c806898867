/*
 * Builds a hidden row holding a 16 px warning icon and a red, word-wrapped plain-text label;
 * setMessage fills the label and shows the row only while a message is present.
 */
#include "widgets/InlineErrorRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

InlineErrorRow::InlineErrorRow(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    layout->addWidget(icon, 0, Qt::AlignTop);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("errorLabel"));
    m_label->setWordWrap(true);
    m_label->setTextFormat(Qt::PlainText);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, QColor(0xd3, 0x2f, 0x2f));
    m_label->setPalette(palette);
    layout->addWidget(m_label, 1);
    // Starts hidden, so the row stays out of sight until setMessage gives it a message.
    hide();
}

void InlineErrorRow::setMessage(const std::optional<QString>& message)
{
    m_label->setText(message.value_or(QString()));
    setVisible(message.has_value());
}
