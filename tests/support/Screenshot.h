#pragma once

#include <QString>

class QImage;
class QWidget;

// Pictures a person looks at after a run. Each is saved as `name` (a file
// name such as "sidebar.png") in TestEnvironment::outputDir(). Both return
// false, with a warning that names the file, when it cannot be written: call
// them inside QVERIFY.

// Lets pending events run first (a widget added to a shown parent appears on
// the next turn of the loop), then saves the widget's grab().
bool saveScreenshot(QWidget* widget, const QString& name);

// Saves a picture already taken, such as a grab whose pixels the test reads.
bool saveScreenshot(const QImage& image, const QString& name);
