#pragma once

// The line scanner behind SecretForms::find: it reads the text once, line
// by line, and each reader of a line adds the spans it finds. Its readers
// live in their own files (SecretScanner.cpp dispatches to them). Internal
// to the scanner's own files.

#include "ai/CommandLineSecrets.h"
#include "ai/OutputLines.h"
#include "ai/SecretLabels.h"

#include <QList>
#include <QStringView>

#include <array>
#include <vector>

namespace secretscan {

using Word = CommandLineSecrets::Word;

class Scanner
{
public:
    // Reads along the pass of `notes`, one line after another.
    Scanner(QStringView text, outputlines::LineNotes& notes);

    // Reads line i, and the lines after it that a block starting there
    // takes; returns the line to go on from.
    int readLine(int i);
    QList<Span>& found() { return spans; }

private:
    // The characters of a line the rules ask about, found in one pass: most
    // rules need one of a few characters, and a line without them need not
    // be read again. Each such character has a bit of one word; a rule may
    // ask only about those (a set with another one does not compile).
    struct CharSet
    {
        static constexpr char tracked[] = "\t\r -:|[>('\"$%{=pPsStTcCbBaAkKLine";
        static constexpr int untracked = 63;
        static constexpr std::array<unsigned char, 128> bitOf = [] {
            std::array<unsigned char, 128> table{};
            table.fill(untracked);
            for (int k = 0; tracked[k]; ++k)
                table[size_t(uchar(tracked[k]))] = static_cast<unsigned char>(k);
            return table;
        }();
        static_assert(sizeof(tracked) - 1 < untracked);

        // A set of the tracked characters, made when the program is compiled.
        struct Chars
        {
            quint64 bits = 0;
            consteval Chars(const char* set)
            {
                for (; *set; ++set)
                    add(uchar(*set));
            }
            consteval Chars(char16_t c) { add(c); }
            consteval void add(char16_t c)
            {
                if (c >= 128 || bitOf[c] == untracked)
                    throw "a character the line's set does not track";
                bits |= quint64(1) << bitOf[c];
            }
        };

        quint64 seen = 0;
        CharSet() = default;
        explicit CharSet(QStringView text); // SecretScanner.cpp
        bool has(Chars c) const { return (seen & c.bits) != 0; }
        bool hasAny(Chars set) const { return (seen & set.bits) != 0; }
        bool hasAll(Chars set) const { return (seen & set.bits) == set.bits; }
    };
    using Line = Span;
    using OptionValue = CommandLineSecrets::OptionValue;

    QStringView t;
    outputlines::LineNotes& notes;
    const std::vector<Line>& lines; // each from its message on, past a log prefix
    QList<Span> spans;
    // A table whose header named a secret column: the columns' cells.
    QList<int> pipeColumns;             // cell indexes of a table with "|"
    QList<qsizetype> spaceColumns;      // offsets of a table aligned with spaces
    bool loneColumn = false;            // rows of psql's one-column result under a secret's name
    int lastBlockEnd = -1;              // the last line a block took
    int foldCheckedUntil = -1;          // lines already looked at as a folded token
    QList<Word> quotedWordsBuffer;      // the words of a line inside a quoted string
    CharSet lineChars;                  // the characters of the line being read
    // Per word of the line: whether it names the program of its command.
    enum WordRole : unsigned char { programWord = 1 };
    std::vector<unsigned char> wordRoles;
    CommandLineSecrets commandLines{t, notes, spans};

    void add(qsizetype start, qsizetype end)
    {
        if (end > start)
            spans.append({start, end});
    }
    QStringView lineView(int i) const { return t.mid(lines[i].start, lines[i].end - lines[i].start); }
    qsizetype indentOf(int i) const
    {
        const QStringView line = lineView(i);
        qsizetype n = 0;
        while (n < line.size() && isBlank(line[n]))
            ++n;
        return n;
    }
    bool isBlankLine(int i) const { return trimmed(lineView(i)).isEmpty(); }
    QStringView text(const Word& w) const { return t.mid(w.innerStart, w.innerEnd - w.innerStart); }
    void addWord(const Word& w) { add(w.start, w.end); }
    // The end of a quoted string at `at` (after its closing quote), or the
    // line's end when it does not close there.
    qsizetype closingQuote(qsizetype at, qsizetype le) const { return CommandLineSecrets::closingQuote(t, at, le); }
    OptionValue optionValue(const QList<Word>& words, int k, int to, int letters, bool attached, bool separate) const
    {
        return CommandLineSecrets::optionValue(t, words, k, to, letters, attached, separate);
    }

    // ---- one line and blocks of lines (SecretScanner.cpp) ----------------------
    int blockAt(int i);
    int scanLine(int i);

    // ---- keys over lines (SecretKeyBlocks.cpp) ----------------------------------
    int puttyLines(int i, QStringView line);
    int foldedToken(int i);
    int armourIn(int i);

    // ---- fields and tables (SecretTables.cpp) -----------------------------------
    void fieldLines(qsizetype ls, qsizetype le);
    bool tables(int i);
    bool loneColumnRow(qsizetype ls, QStringView line);
    void firstCell(int i);

    // ---- labels: key = value, key: value, "key": value (SecretLabelReader.cpp) --
    void labelsIn(int i, int& next, bool header);
    qsizetype labelAt(int i, qsizetype sep, QChar openQuote, bool flow, int& next);
    qsizetype wholeValueEnd(int i, qsizetype labelStart, qsizetype sep, qsizetype v, QChar openQuote, bool flow) const;
    qsizetype endBeforeLabel(qsizetype from, qsizetype end) const;
    qsizetype argumentPair(qsizetype ls, qsizetype le, qsizetype comma);
    qsizetype xmlElement(int i, qsizetype ls, qsizetype le, qsizetype close);
    bool keyedElementValue(qsizetype from, qsizetype le);
    bool namedValue(qsizetype from, qsizetype le);
    bool isBlockIndicator(qsizetype v, qsizetype le) const;
    qsizetype closingBracket(qsizetype at, qsizetype le) const;
    qsizetype unquotedEnd(qsizetype v, qsizetype le, QChar sep, bool spaced, bool flow, QChar openQuote) const;
    void cookieValues(qsizetype v, qsizetype end);
    int valueBelow(int i, qsizetype keyColumn, Label strength, bool blockScalar);

    // ---- dumps and calls (SecretDumps.cpp) ---------------------------------------
    bool dumpedKey(int i, int& next);
    void connectionCalls(qsizetype ls, qsizetype le);

    // ---- command lines (SecretWordLabels.cpp) -----------------------------------
    void wordForms(int i, const QList<Word>& words, bool namesSecret, int namesProgram, int& next);
    void optionWord(const QList<Word>& words, int k);
    void bareLabel(const QList<Word>& words, int k);
    void quotedLines(const QList<Word>& words);
    void labelsInText(qsizetype textStart, qsizetype textEnd);

    // ---- shapes: prefixes, web tokens, URL credentials, randomness (SecretShapes.cpp)
    void shapesIn(qsizetype ls, qsizetype le);
    qsizetype trimTokenEnd(qsizetype start, qsizetype end) const;
    bool isPublicForm(qsizetype ls, qsizetype start, qsizetype end) const;
    qsizetype urlAt(qsizetype colon, qsizetype le);
};

} // namespace secretscan
