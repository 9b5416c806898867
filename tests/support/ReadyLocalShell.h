#pragma once

// Header only: the support library itself links no session code, so only the
// test programs that include this (and link the session layer) compile it.

#include "session/SessionManagerViewModel.h"
#include "session/TerminalNSView.h"
#include "session/TerminalSession.h"
#include "session/TerminalViewModel.h"

#include <QtTest>

// Opens a local shell in a new tab of the manager, selects it and waits until
// the shell has answered a command. Null when it did not within ten seconds.
inline TerminalSession* openReadyLocalShell(SessionManagerViewModel& manager)
{
    manager.requestLocalShell(std::nullopt, false);
    TerminalSession* session = manager.sessions().last();
    manager.selectSession(session);
    if (!QTest::qWaitFor([&] { return session->status() == SessionStatus::connected(); }, 10000))
        return nullptr;
    TerminalViewModel* viewModel = manager.viewModel(session->id());
    // The shell computes the marker, so the echoed command line never matches it.
    viewModel->runCommand(QStringLiteral("echo shell-$((40+2))"));
    if (!QTest::qWaitFor(
            [&] { return viewModel->terminalSurface()->recentTerminalText(200).contains(QStringLiteral("shell-42")); },
            10000))
        return nullptr;
    return session;
}
