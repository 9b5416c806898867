#pragma once

#include <utility>

// Stores the value in the field unless the field already equals it, and says
// whether it changed, so that a setter announces only real changes:
//     if (assignIfChanged(m_title, title))
//         Q_EMIT titleChanged();
template <class T, class U>
bool assignIfChanged(T& field, U&& value)
{
    if (field == value)
        return false;
    field = std::forward<U>(value);
    return true;
}
