/*
 * Saves test pictures under a name in the test output folder and warns with the full path when
 * saving fails; the widget form runs pending events first.
 */
#include "support/Screenshot.h"

#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <QtDebug>

bool saveScreenshot(const QImage& image, const QString& name)
{
    const QString path = QDir(TestEnvironment::outputDir()).filePath(name);
    // QImage picks the format from the file name's suffix.
    if (image.save(path))
        return true;
    qWarning("could not save the screenshot %s", qPrintable(path));
    return false;
}

bool saveScreenshot(QWidget* widget, const QString& name)
{
    QCoreApplication::processEvents();
    return saveScreenshot(widget->grab().toImage(), name);
}
