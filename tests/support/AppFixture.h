#pragma once

// Header only: the support library itself links no application code, so only
// the test programs that include this (and link the app layer) compile it.

#include "app/AppBootstrapper.h"
#include "app/BrisvaneApp.h"
#include "app/MainWindow.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSize>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The program as the tests of a whole window run it: HOME, the settings file
// and the store in a temporary folder, the standard settings content, and
// its first window with the workspace open. prepare() first; the test may
// then set what it needs in `defaults`; start() last.
class AppFixture
{
public:
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<BrisvaneApp> app;
    QPointer<MainWindow> window;

    // Points HOME into the folder and opens the settings file there; false
    // when the folder could not be made.
    bool prepare()
    {
        if (!dir.isValid() || !QDir().mkpath(dir.filePath(QStringLiteral("home"))))
            return false;
        qputenv("HOME", QFile::encodeName(dir.filePath(QStringLiteral("home"))));
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("settings.conf")));
        return true;
    }

    // Starts the program and opens its first window, sized `size` unless that
    // is empty; whether the workspace was ready within ten seconds and the
    // window is shown.
    bool start(const QSize& size = QSize())
    {
        BrisvaneApp::Options options;
        options.storeFilePath = dir.filePath(QStringLiteral("store.sqlite"));
        app = std::make_unique<BrisvaneApp>(*defaults, options);
        app->useStandardSettings();
        app->bootstrapper().start();
        window = app->openWindow();
        if (size.isValid())
            window->resize(size);
        return QTest::qWaitFor([this] { return app->bootstrapper().isReady(); }, 10000)
            && QTest::qWaitForWindowExposed(window);
    }

    void stop() { app.reset(); }
};
