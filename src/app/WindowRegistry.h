#pragma once

class MainWindowTarget;

// The application's main windows, as the request router sees them.
class WindowRegistry
{
public:
    virtual ~WindowRegistry() = default;

    // The active main window, else the one that was active last and is still
    // open, else any open main window; none when no main window is open.
    virtual MainWindowTarget* activeOrLastActiveWindow() = 0;

    // Opens one new main window. When it comes on screen, it calls
    // RequestRouter::windowShown() so that it takes the queued folders.
    virtual void openNewWindow() = 0;
};
