/*
 * Adds a sunken horizontal rule to a sheet's root layout, then returns a new, unattached button
 * bar with 16-pixel margins and 10-pixel spacing.
 */
#include "widgets/SheetFooter.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

QHBoxLayout* SheetFooter::addDivider(QVBoxLayout* root, QWidget* parent)
{
    auto* divider = new QFrame(parent);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    root->addWidget(divider);
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 16, 16, 16);
    footer->setSpacing(10);
    return footer;
}
