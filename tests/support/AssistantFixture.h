#pragma once

// A session over a real local shell whose assistant talks to a scripted HTTP
// server on 127.0.0.1, for the tests of the assistant. Header only: the
// support library itself links no session code.

#include "ai/AIAssistantViewModel.h"
#include "ai/AISettings.h"
#include "model/ConnectionProfile.h"
#include "platform/UserDefaults.h"
#include "session/LocalShellService.h"
#include "session/TerminalNSView.h"
#include "session/TerminalSession.h"
#include "session/TerminalViewModel.h"
#include "support/ScriptedHttpServer.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

class AssistantFixture
{
public:
    QTemporaryDir dir;
    ScriptedHttpServer server;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<TerminalSession> session;
    std::unique_ptr<TerminalViewModel> viewModel;

    // Starts the server and the shell; false when either did not come up.
    bool start()
    {
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("ai.conf")));
        if (!serveAssistant(server, *defaults))
            return false;
        session = std::make_unique<TerminalSession>(localShellProfile());
        viewModel = std::make_unique<TerminalViewModel>(session.get(), nullptr, *defaults);
        viewModel->terminalSurface()->resize(800, 400);
        viewModel->connectIfNeeded();
        viewModel->runCommand(QStringLiteral("echo READY_$((1+1))"));
        return waitForScreen(QStringLiteral("READY_2"));
    }

    void stop()
    {
        if (viewModel)
            viewModel->disconnect();
        viewModel.reset();
    }

    QString screen() const { return viewModel->terminalSurface()->recentTerminalText(400); }
    bool waitForScreen(const QString& text, int timeoutMs = 10000) const
    {
        return waitUntil([&] { return screen().contains(text); }, timeoutMs);
    }
    AIAssistantViewModel& assistant() const { return *viewModel->aiViewModel(); }

    // A profile for the local shell, as the session's tab has it.
    static ConnectionProfilePtr localShellProfile()
    {
        return ConnectionProfile::create(QUuid::createUuid(), QStringLiteral("Local Shell"),
                                         QStringLiteral("127.0.0.1"), 22, LocalShellService::loginName(),
                                         AuthType::local);
    }

    // Starts `server`, answering "ok" unless a test queues another script,
    // and points the assistant of `settings` at it; false when it did not start.
    static bool serveAssistant(ScriptedHttpServer& server, UserDefaults& settings)
    {
        if (server.start() == 0)
            return false;
        server.setDefaultScript(ScriptedHttpServer::Script()
                                    .send(ScriptedHttpServer::contentEvent(QStringLiteral("ok")))
                                    .send(ScriptedHttpServer::doneEvent()));
        settings.setString(AISettings::backendURLKey, server.url(QStringLiteral("/relay")).toString());
        return true;
    }

    // Writes a script at `path` without execute permission: running it fails
    // with "Permission denied", also for root. Whether it was written.
    static bool writeNonExecutableScript(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("echo should-not-run\n") < 0)
            return false;
        file.close();
        return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // An answer that arrives in pieces, `delayMs` apart, then ends.
    static ScriptedHttpServer::Script answer(const QStringList& pieces, int delayMs)
    {
        ScriptedHttpServer::Script script;
        for (const QString& piece : pieces)
            script.send(ScriptedHttpServer::contentEvent(piece), delayMs);
        script.send(ScriptedHttpServer::doneEvent(), delayMs);
        return script;
    }
};
