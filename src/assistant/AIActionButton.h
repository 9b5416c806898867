#pragma once

#include "ai/AIAction.h"

#include <QAbstractButton>

#include <functional>

// One action the user can ask the assistant for, as a capsule: the action's
// icon in the accent colour and its title, centred across the width, on a
// faint fill with a hairline outline. A click calls `onTap` once.
class AIActionButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int horizontalPadding = 12;
    static constexpr int verticalPadding = 6;
    static constexpr int iconTextSpacing = 6;
    static constexpr int iconSize = 14;

    AIActionButton(AIAction action, std::function<void()> onTap, QWidget* parent = nullptr);

    AIAction action() const { return m_action; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AIAction m_action;
};
