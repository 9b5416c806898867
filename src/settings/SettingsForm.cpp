/*
 * Builds a scrolling settings page: a body widget with one vertical layout holds group-box
 * sections, each with a form layout returned by addSection for the caller to fill. Footers, extra
 * widgets and the final stretch are appended in call order, so a footer belongs to the section
 * added just before it. On first show, alignLabels gives every row label one shared width so
 * controls line up across sections.
 */
#include "settings/SettingsForm.h"

#include "widgets/SettingsChromeModifier.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

SettingsForm::SettingsForm(QWidget* parent) : QScrollArea(parent)
{
    // A resizable widget follows the viewport's width; with the horizontal bar off, rows fit that
    // width instead of scrolling sideways.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body = new QWidget(this);
    m_layout = new QVBoxLayout(m_body);
    m_layout->setContentsMargins(20, 16, 20, 16);
    m_layout->setSpacing(4);
    setWidget(m_body);
    SettingsChromeModifier::apply(this);
    // The body stays transparent so the chrome set on the scroll area shows through.
    m_body->setAutoFillBackground(false);
}

QFormLayout* SettingsForm::addSection(const QString& header, const QString& objectName)
{
    // Spacing goes only between sections, never above the first.
    if (m_lastSection)
        m_layout->addSpacing(8);
    auto* section = new QGroupBox(header, m_body);
    section->setObjectName(objectName);
    auto* form = new QFormLayout(section);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(8);
    form->setContentsMargins(14, 10, 14, 10);
    m_layout->addWidget(section);
    m_lastSection = section;
    return form;
}

QLabel* SettingsForm::addFooter(const QString& text)
{
    auto* footer = secondaryLabel(text, m_body);
    footer->setContentsMargins(4, 0, 4, 0);
    // The footer is named after its section, so "textSection" gives "textSectionFooter"; an
    // unnamed section or no section gives an unnamed footer.
    if (m_lastSection && !m_lastSection->objectName().isEmpty())
        footer->setObjectName(m_lastSection->objectName() + QStringLiteral("Footer"));
    m_layout->addWidget(footer);
    return footer;
}

void SettingsForm::addWidget(QWidget* widget, int stretch)
{
    widget->setParent(m_body);
    m_layout->addWidget(widget, stretch);
}

void SettingsForm::showEvent(QShowEvent* event)
{
    // Runs once, on first show, when the labels' size hints reflect the final font and style;
    // labels added after that are not aligned.
    if (!m_aligned) {
        m_aligned = true;
        alignLabels();
    }
    QScrollArea::showEvent(event);
}

void SettingsForm::alignLabels()
{
    QList<QLabel*> labels;
    int width = 0;
    // Only direct children of the body are searched, which covers the sections addSection creates.
    for (QGroupBox* section : m_body->findChildren<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly)) {
        auto* form = qobject_cast<QFormLayout*>(section->layout());
        if (!form)
            continue;
        for (int row = 0; row < form->rowCount(); ++row) {
            QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole);
            // Rows with no label, such as a field spanning the row, and labels that are not
            // QLabels are skipped.
            if (auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr) {
                labels.append(label);
                // With labels 60 and 140 pixels wide, every label gets a minimum of 140.
                width = std::max(width, label->sizeHint().width());
            }
        }
    }
    for (QLabel* label : labels) {
        label->setMinimumWidth(width);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
}

void SettingsForm::addStretch()
{
    m_layout->addStretch(1);
}

QLabel* SettingsForm::secondaryLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // A role, not a fixed colour, so the text follows a change of appearance.
    label->setForegroundRole(QPalette::PlaceholderText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.92);
    label->setFont(font);
    return label;
}
