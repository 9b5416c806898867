#include "platform/AccessibilitySettings.h"

#include <gio/gio.h>

namespace {

std::optional<bool> increaseContrastOverride;
std::optional<bool> reduceMotionOverride;

// The settings object of an installed schema that has the key, made once and
// kept; null when the schema or the key is missing (g_settings_new would
// abort the program on an unknown schema, and reading an unknown key too).
GSettings* settingsWithKey(const char* schemaId, const char* key)
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source)
        return nullptr;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaId, TRUE);
    if (!schema)
        return nullptr;
    const bool hasKey = g_settings_schema_has_key(schema, key);
    GSettings* settings = hasKey ? g_settings_new_full(schema, nullptr, nullptr) : nullptr;
    g_settings_schema_unref(schema);
    return settings;
}

bool desktopBool(GSettings* settings, const char* key, bool fallback)
{
    return settings ? g_settings_get_boolean(settings, key) : fallback;
}

GSettings* a11yInterface()
{
    static GSettings* settings = settingsWithKey("org.gnome.desktop.a11y.interface", "high-contrast");
    return settings;
}

GSettings* desktopInterface()
{
    static GSettings* settings = settingsWithKey("org.gnome.desktop.interface", "enable-animations");
    return settings;
}

} // namespace

bool AccessibilitySettings::increaseContrast()
{
    if (increaseContrastOverride)
        return *increaseContrastOverride;
    return desktopBool(a11yInterface(), "high-contrast", false);
}

bool AccessibilitySettings::reduceMotion()
{
    if (reduceMotionOverride)
        return *reduceMotionOverride;
    return !desktopBool(desktopInterface(), "enable-animations", true);
}

void AccessibilitySettings::setIncreaseContrastOverride(std::optional<bool> value)
{
    increaseContrastOverride = value;
}

void AccessibilitySettings::setReduceMotionOverride(std::optional<bool> value)
{
    reduceMotionOverride = value;
}
