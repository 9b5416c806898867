#include "vt/TerminalSelection.h"

#include <algorithm>

void TerminalSelection::clear()
{
    *this = TerminalSelection();
}

void TerminalSelection::start(TerminalTextPoint from, TerminalTextPoint to, Unit unit)
{
    m_started = true;
    m_unit = unit;
    m_anchorFrom = std::min(from, to);
    m_anchorTo = std::max(from, to);
    m_extentFrom = m_anchorFrom;
    m_extentTo = m_anchorTo;
}

void TerminalSelection::extend(TerminalTextPoint from, TerminalTextPoint to)
{
    if (!m_started)
        return;
    m_extentFrom = std::min(from, to);
    m_extentTo = std::max(from, to);
}

TerminalTextPoint TerminalSelection::begin() const
{
    return std::min(m_anchorFrom, m_extentFrom);
}

TerminalTextPoint TerminalSelection::end() const
{
    return std::max(m_anchorTo, m_extentTo);
}

bool TerminalSelection::containsCell(int row, int column) const
{
    if (!m_started)
        return false;
    const TerminalTextPoint cell{row, column};
    return begin() <= cell && cell < end();
}

int TerminalSelection::firstRow() const
{
    return m_started ? begin().row : -1;
}

int TerminalSelection::lastRow() const
{
    return m_started ? end().row : -1;
}

void TerminalSelection::dropRows(int count)
{
    if (!m_started || count <= 0)
        return;
    if (begin().row - count < 0) {
        clear();
        return;
    }
    for (TerminalTextPoint* p : {&m_anchorFrom, &m_anchorTo, &m_extentFrom, &m_extentTo})
        p->row -= count;
}
