#pragma once

#include <QByteArray>
#include <QList>
#include <QSettings>
#include <QString>
#include <QVariant>

// The text of an INI file in the form QSettings reads and writes, held in
// memory and changed line by line. Reading follows QSettings' own rules
// (sections, "; comments", quoted and escaped values, lists, "@ByteArray",
// "@Variant", a key given twice: the last wins), so other programs and
// earlier versions read the same values from the same file. A change
// rewrites only the line of the key it sets, removes only the lines of the
// key it removes and adds a new key at the end of its section: every other
// line (comments, blank lines, lines QSettings cannot read, their order)
// stays as the user wrote it. The line a change writes is the one QSettings
// would write for that value.
class IniDocument
{
public:
    explicit IniDocument(const QByteArray& text = QByteArray());

    const QByteArray& text() const { return m_text; }
    // The values, each under its whole key ("group/key" for a key of a
    // section other than [General]).
    const QSettings::SettingsMap& values() const { return m_values; }

    // Whether the text can hold `key` so that it reads back as the same
    // key: not empty, and no '/' at either end or twice in a row (QSettings
    // folds those away, so "/a", "a/" and "a//b" would read back as other keys).
    static bool canHoldKey(const QString& key);

    // Sets `key` (one canHoldKey accepts) to `value`; an invalid value
    // removes it.
    void set(const QString& key, const QVariant& value);

private:
    struct Entry
    {
        QString key;
        qsizetype lineBegin; // where its line begins, indentation included
        qsizetype valueBegin; // the value, after '=' and the spaces after it
        qsizetype valueEnd; // the value's end, before trailing spaces and a comment
        qsizetype lineEnd; // after the end of its last line
    };
    struct Section
    {
        QString prefix; // "" for [General], else "name/"
        bool hasHeader;
        qsizetype insertAt; // after its header, or after its last key's line
        bool hasKeys;
    };

    void parse();
    void insert(const QString& key, const QVariant& value);

    QByteArray m_text;
    QSettings::SettingsMap m_values;
    QList<Entry> m_entries;
    QList<Section> m_sections;
};
