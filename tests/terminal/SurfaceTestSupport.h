#pragma once

#include "model/ConnectionProfile.h"
#include "model/KeychainService.h"
#include "model/ThemeStore.h"
#include "platform/UserDefaults.h"
#include "session/SessionManagerViewModel.h"
#include "session/TerminalSession.h"
#include "session/TerminalViewModel.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

// A window's session manager over private settings, and the theme store,
// for tests of the terminal surface. Sessions are opened already past
// "idle" unless asked otherwise, so showing their panes starts no
// connection.
class SurfaceFixture
{
public:
    SurfaceFixture()
        : defaults(dir.filePath(QStringLiteral("defaults-%1.conf").arg(QUuid::createUuid().toString(QUuid::Id128))))
        , themeStore(defaults)
        , manager(defaults)
    {
        manager.setKeychain(&keychain);
    }

    ~SurfaceFixture()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static ConnectionProfilePtr serverProfile(const QString& name, const QString& user = QStringLiteral("alice"))
    {
        return ConnectionProfile::create(QUuid::createUuid(), name, name.toLower() + QStringLiteral(".example"),
                                         22, user, AuthType::password);
    }

    TerminalSession* open(const QString& name, const SessionStatus& status = SessionStatus::connected())
    {
        TerminalSession* session = manager.openSession(serverProfile(name));
        session->setStatus(status);
        return session;
    }

    TerminalViewModel* viewModel(TerminalSession* session) const { return manager.viewModel(session->id()); }

    QTemporaryDir dir;
    UserDefaults defaults;
    KeychainService keychain;
    ThemeStore themeStore;
    SessionManagerViewModel manager;
};

// Shows `widget` at `width` × `height`; whether it came on screen.
inline bool showAt(QWidget& widget, int width, int height)
{
    widget.resize(width, height);
    widget.show();
    return QTest::qWaitForWindowExposed(&widget);
}
