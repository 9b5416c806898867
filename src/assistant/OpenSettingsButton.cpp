/*
 * A flat push button whose click runs one action shared by every instance, kept in a
 * function-local static and set through setOpenSettingsAction. Its text colour is the palette's
 * blue, applied again on each palette change.
 */
#include "assistant/OpenSettingsButton.h"

#include "widgets/SystemColors.h"

#include <QEvent>

const QString OpenSettingsButton::titleText = QStringLiteral("Open Settings");

namespace {

std::function<void()>& openSettingsAction()
{
    static std::function<void()> action;
    return action;
}

} // namespace

OpenSettingsButton::OpenSettingsButton(QWidget* parent)
    : QPushButton(titleText, parent)
{
    setObjectName(QStringLiteral("openSettingsButton"));
    setFlat(true);
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    // The enabled state shows whether an action was set before this button was built; the click
    // handler checks again before calling it.
    setEnabled(bool(openSettingsAction()));
    updateColors();
    connect(this, &QPushButton::clicked, this, [] {
        if (openSettingsAction())
            openSettingsAction()();
    });
}

void OpenSettingsButton::setOpenSettingsAction(std::function<void()> action)
{
    openSettingsAction() = std::move(action);
}

void OpenSettingsButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_updatingColors)
        updateColors();
}

void OpenSettingsButton::updateColors()
{
    // setPalette itself sends a PaletteChange, so the flag keeps changeEvent from calling back
    // into updateColors.
    m_updatingColors = true;
    QPalette colors = palette();
    colors.setColor(QPalette::ButtonText, SystemColors::blue(colors));
    setPalette(colors);
    m_updatingColors = false;
}
