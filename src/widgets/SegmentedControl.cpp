/*
 * Builds one checkable tool button per title in an exclusive button group, with ids matching the
 * titles' positions, laid flush in a row. Clicks are forwarded as activated with the id. Each
 * toggle, and each palette or font change, reruns updateSegments, which gives the checked button
 * highlight colours and a bold font and resets the others to the widget's palette and font.
 */
#include "widgets/SegmentedControl.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>

SegmentedControl::SegmentedControl(const QStringList& titles, QWidget* parent)
    : QWidget(parent), m_group(new QButtonGroup(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_group->setExclusive(true);
    for (int i = 0; i < titles.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setText(titles[i]);
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setAccessibleName(titles[i]);
        m_group->addButton(button, i);
        layout->addWidget(button);
    }
    // The first segment starts out chosen; with no titles the group stays empty and currentIndex
    // returns -1.
    if (!titles.isEmpty())
        m_group->button(0)->setChecked(true);
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedControl::activated);
    connect(m_group, &QButtonGroup::idToggled, this, &SegmentedControl::updateSegments);
    setFocusPolicy(Qt::TabFocus);
    updateSegments();
}

void SegmentedControl::updateSegments()
{
    const QPalette base = palette();
    for (QAbstractButton* button : m_group->buttons()) {
        QPalette pal = base;
        QFont font = this->font();
        if (button->isChecked()) {
            // Only the Active and Inactive groups are recoloured, so a disabled checked segment
            // keeps its Disabled colours.
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
                pal.setColor(group, QPalette::Button, base.color(group, QPalette::Highlight));
                pal.setColor(group, QPalette::ButtonText, base.color(group, QPalette::HighlightedText));
                pal.setColor(group, QPalette::Window, base.color(group, QPalette::Highlight));
            }
            font.setBold(true);
        }
        button->setPalette(pal);
        button->setFont(font);
    }
}

void SegmentedControl::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        updateSegments();
}

int SegmentedControl::currentIndex() const
{
    return m_group->checkedId();
}

void SegmentedControl::setCurrentIndex(int index)
{
    if (QAbstractButton* button = m_group->button(index)) {
        button->setChecked(true);
        return;
    }
    // No such segment: none is chosen.
    m_group->setExclusive(false);
    for (QAbstractButton* button : m_group->buttons())
        button->setChecked(false);
    m_group->setExclusive(true);
}

int SegmentedControl::count() const
{
    return m_group->buttons().size();
}
