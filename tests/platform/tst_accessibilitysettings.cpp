#include "platform/AccessibilitySettings.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QtTest>

// The desktop settings are read without a desktop session; a private,
// empty settings home leaves both wishes off, and overrides win.
class AccessibilitySettingsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsDesktopAndHonoursOverrides()
    {
        QVERIFY(!AccessibilitySettings::increaseContrast());
        QVERIFY(!AccessibilitySettings::reduceMotion());

        AccessibilitySettings::setIncreaseContrastOverride(true);
        AccessibilitySettings::setReduceMotionOverride(true);
        QVERIFY(AccessibilitySettings::increaseContrast());
        QVERIFY(AccessibilitySettings::reduceMotion());

        AccessibilitySettings::setIncreaseContrastOverride(std::nullopt);
        AccessibilitySettings::setReduceMotionOverride(std::nullopt);
        QVERIFY(!AccessibilitySettings::increaseContrast());
        QVERIFY(!AccessibilitySettings::reduceMotion());
    }
};

BRISVANE_TEST_MAIN(AccessibilitySettingsTest)
#include "tst_accessibilitysettings.moc"
