#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

#include <initializer_list>

// A set of program names asked about for every command read: most names
// asked are in none of the sets, and a name whose length and first and last
// letters no member shares is answered before it is hashed.
class ProgramNameSet
{
public:
    ProgramNameSet() = default;
    ProgramNameSet(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            insert(QString::fromLatin1(name));
    }

    void insert(const QString& name)
    {
        mark(name);
        m_names.insert(name);
    }

    // Could hold the name: false means it does not.
    static bool mayHold(const quint64 (&marks)[4], QStringView name)
    {
        if (name.isEmpty())
            return false;
        const unsigned bit = key(name);
        return (marks[bit >> 6] >> (bit & 63)) & 1;
    }
    // Marks the name as one `mayHold` lets through.
    static void mark(quint64 (&marks)[4], QStringView name)
    {
        if (name.isEmpty())
            return;
        const unsigned bit = key(name);
        marks[bit >> 6] |= quint64(1) << (bit & 63);
    }

    bool contains(const QString& name) const { return mayHold(m_marks, name) && m_names.contains(name); }

private:
    static unsigned key(QStringView name)
    {
        const unsigned size = unsigned(name.size());
        return (size * 37u + name.front().unicode() * 11u + name.back().unicode() * 5u) & 255u;
    }
    void mark(const QString& name) { mark(m_marks, name); }

    QSet<QString> m_names;
    quint64 m_marks[4] = {0, 0, 0, 0};
};
