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
//
// A new key starts where nothing before it can continue into it: a line
// that ends in a backslash goes on into the next line, and an unclosed
// double quote holds everything after it, so the new line goes after a
// line break that ends such a line, or before the line that would hold it.
// Every change is read back with the same reader before it is kept; one
// that would not read back as set (or would change any other key) leaves
// the text as it was.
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
    // removes it. Returns false, and leaves the text as it was, when the
    // text cannot take the change so that it reads back as made with every
    // other key as it was.
    bool set(const QString& key, const QVariant& value);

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
        qsizetype headerBegin; // where its header's line begins (-1 without one)
        qsizetype insertAt; // after its header, or after its last key's line
        bool hasKeys;
    };

    void parse();
    // The line break the text uses (that of its first line), "\n" if none.
    QByteArray lineBreak() const;
    // Adds `key` so that the values read back as `expected`.
    bool insert(const QString& key, const QVariant& value, const QSettings::SettingsMap& expected);
    // Puts `text` in place of the current text if it reads back as `expected`.
    bool takeIfReadsAs(const QByteArray& text, const QSettings::SettingsMap& expected);

    QByteArray m_text;
    QSettings::SettingsMap m_values;
    QList<Entry> m_entries;
    QList<Section> m_sections;
    // Where the last line the reader sees begins (its indentation included).
    qsizetype m_lastLineBegin = -1;
};
