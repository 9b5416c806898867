#pragma once

#include <QColor>

class SessionStatus;

// The colour of the dot that shows a session's status in its tab and in the
// session switcher: green when connected, yellow while connecting or
// reconnecting, red when disconnected or failed, grey when idle.
QColor statusDotColor(const SessionStatus& status);
