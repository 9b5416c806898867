#pragma once

#include <functional>

// Runs the event loop until the condition holds or the time is up; whether it
// holds. The loop wakes at least every 5 ms to look again.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs);
