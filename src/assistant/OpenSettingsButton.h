#pragma once

#include <QPushButton>

#include <functional>

// "Open Settings": a flat button in blue that opens the settings window on
// the tab it remembers. The application hands in how to open the window
// once, at start; until then the button is disabled.
class OpenSettingsButton : public QPushButton
{
    Q_OBJECT
public:
    static const QString titleText; // "Open Settings"

    explicit OpenSettingsButton(QWidget* parent = nullptr);

    // How every "Open Settings" button opens the settings window.
    static void setOpenSettingsAction(std::function<void()> action);

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateColors();

    bool m_updatingColors = false;
};
