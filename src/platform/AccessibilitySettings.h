#pragma once

#include <optional>

// The desktop's accessibility wishes that change how the terminal draws:
// more contrast and less motion. Read from the GNOME desktop settings
// (org.gnome.desktop.a11y.interface high-contrast, and
// org.gnome.desktop.interface enable-animations, whose "off" means reduce
// motion) at every call, so a change shows the next time a view asks. Where
// those settings are not installed, both read as off. Main thread only.
class AccessibilitySettings
{
public:
    static bool increaseContrast();
    static bool reduceMotion();

    // Replaces what the desktop says, for tests; no value goes back to it.
    static void setIncreaseContrastOverride(std::optional<bool> value);
    static void setReduceMotionOverride(std::optional<bool> value);
};
