#pragma once

#include "ai/OutputLines.h"
#include "ai/SecretForms.h"
#include "ai/ShellCommandFinder.h"
#include "ai/ShellSyntax.h"

#include <QList>
#include <QStringView>

#include <initializer_list>
#include <vector>

// The secrets of command lines in terminal text: the password options of
// tools that take one in their own way (mysql -pX, curl -u user:pw,
// sshpass -p), the positional slots of tools that take one there
// (rabbitmqctl add_user u pw, sqlplus user/pw@db), a password fed to a
// reader (echo pw | sudo -S, chpasswd <<< u:pw, a here-document), any
// tool's `login -p` and a secret store's literal value.
//
// A command is found wherever it stands on a line: at the line's start,
// after a prompt of any shape (as ShellPrompts reads it), a history number,
// a trace's "+", the columns of a process table or a crontab's time fields,
// after ; && | $( or a backquote, inside a quoted script (sh -c '…', ssh host '…') and among the
// words of a sentence. A program a tool row names applies its options to
// the words after it wherever it stands; a program whose name is a common
// word (net, mc, connect) counts only where a command starts.
//
// A line's words are read by the shell's grammar (ShellSyntax's one reader
// of quoted and substituted regions), with the leniencies terminal text
// needs: an apostrophe in a word of prose, SQL's doubled quotes, a
// backquote and a bare $( as operators so that the commands inside stand
// among the line's words. Every rule reads the words with plain strings
// (no script inside "…", $'…' as '…'), so that no reading joins a value to
// the words around it; where the shell reads the line otherwise ($'…' with
// its escapes, a substitution in double quotes that holds quotes) its
// commands are read as the shell reads them as well, and add what they
// find. A quoted script (sh -c '…', "$(…)") is read from the quoted
// strings of a word as that reader finds them.
//
// The program knowledge is table rows; each line's words are read once, so
// the time is linear in the text's length.
class CommandLineSecrets
{
public:
    using Span = SecretForms::Span;

    // A word of a line as the shell reads it (shell_reading::readWords),
    // or one of its operators.
    using Word = shell_reading::TextWord;

    // The words of text[from, to) as terminal text is read: blanks part
    // them, quotes and escapes hold them together, operators stand alone.
    static void split(QStringView text, qsizetype from, qsizetype to, QList<Word>& words);
    // The end of the quoted string at `at` (after its closing quote), or
    // `to` when it does not close before, as terminal text is read.
    static qsizetype closingQuote(QStringView text, qsizetype at, qsizetype to);
    // The program a word names: "/usr/bin/mysql" is "mysql".
    static QStringView program(QStringView word);
    // Whether the line names a program or word this pass reads; a line
    // without one, a secret's word, '%', '$' or '{' holds nothing for it.
    static bool namesKnownProgram(QStringView line);
    // Whether a program turns what it reads into another form of it (an
    // encoding, a hash): base64, sha256sum, …
    static bool isEncoder(QStringView name);
    // Whether the line names a program that a text is handed to (a
    // database client, an interpreter) or an encoder.
    static bool namesHandedText(QStringView line);
    static std::initializer_list<const char*> encoderNames();

    // The value of option word `k` of `words`: attached after its first
    // `letters` characters (-pSECRET, -p=SECRET), or the next word.
    struct OptionValue
    {
        qsizetype start = -1;
        qsizetype end = -1;
        QStringView text;
    };
    static OptionValue optionValue(QStringView text, const QList<Word>& words, int k, int to, int letters,
                                   bool attached, bool separate);

    // Reads the lines of `notes` (their prompts as noted there); `spans`
    // gets what is found.
    CommandLineSecrets(QStringView text, outputlines::LineNotes& notes, QList<Span>& spans);

    // Reads the commands among `words`, the words of line `i`; `namesSecret`
    // says whether the line holds a word that may name a secret
    // (SecretForms::mayNameSecret of the line, or true), and `namesProgram`
    // whether namesKnownProgram holds for it (-1: not asked yet). Sets
    // `programWords[k]` for each word that names the program of a command.
    // Returns the line to go on from (past a here-document it took), and
    // sets `lastBlockLine` to the last line such a block took.
    int read(int i, const QList<Word>& words, bool namesSecret, int namesProgram,
             std::vector<unsigned char>& programWords, int& lastBlockLine);
    // The text the line last read hands to another language: a database
    // client's statement, an interpreter's code, a script's commands; each
    // to be read as a line of its own.
    const QList<Span>& handedTexts() const { return handed; }

private:
    struct Range
    {
        int from;
        int to;
    };

    QStringView t;
    outputlines::LineNotes& notes;
    const std::vector<Span>& lines;
    QList<Span>& spans;
    std::vector<unsigned char>* roles = nullptr;
    int line = 0;
    int next = 0;
    int* blockLine = nullptr;
    // The one finder of a command's program, behind its runners.
    mutable shell_reading::CommandFinder finder;
    bool lineNamesSecret = false;
    int readers = -1; // whether the line can feed a password to a reader; -1: not asked yet
    // Whether the line holds a quote, "echo" or "printf", and whether one of
    // its words names a program a text is handed to (noted as its commands
    // are read, while the first is true).
    bool lineMayHandText = false;
    bool lineHandsText = false;
    // Whether the line's prompt shows a folder before its command; -1: not asked yet.
    mutable int lineShowsFolder = -1;
    // Word lists of the quoted scripts read inside a line, one per depth.
    QList<Word> nested[3];
    // The quoted strings of a word read at each depth.
    QList<Word> strings[3];
    // How the words being read were read: with plain strings, or as bash
    // reads them.
    shell_reading::TerminalText reading;
    // The line's words as bash reads them.
    QList<Word> bashWords;
    QList<Span> handed;

    void add(qsizetype start, qsizetype end);
    void addWord(const Word& w) { add(w.start, w.end); }
    // A word's text (its inside, or all of it) as a view: every word lies
    // in the text, which a view's mid would check again for each.
    QStringView text(const Word& w) const { return QStringView(t.data() + w.innerStart, w.innerEnd - w.innerStart); }
    QStringView raw(const Word& w) const { return QStringView(t.data() + w.start, w.end - w.start); }

    void commands(const QList<Word>& words, int depth);
    void programWordsOnly(const QList<Word>& words);
    void handedOn(const QList<Word>& words);
    bool lineHasReaders();
    void segment(const QList<Word>& words, Range r, bool top);
    void quotedScripts(const QList<Word>& words, Range r, int depth);
    int commandWord(const QList<Word>& words, int from, int to, bool* behindRunner = nullptr) const;
    bool namesProgram(const QList<Word>& words, int command, bool behindRunner) const;
    bool startsCommandAfter(const QList<Word>& words, int k, Range r) const;
    qsizetype commandAfterPrompt() const;
    bool showsFolder() const;
    void toolOptionAt(const QList<Word>& words, int k, Range r, quint64 tools, const int* toolStart, int lastLogin);
    void slotsOf(const QList<Word>& words, int command, Range r, bool atCommandStart);
    void anyLogin(const QList<Word>& words, Range r);
    void secretStore(const QList<Word>& words, Range r);
    bool isPasswordReader(const QList<Word>& words, Range r) const;
    void feederWords(const QList<Word>& words, Range r);
    void readerInput(const QList<Word>& words, Range r);
    void hereDocument(QStringView delimiter);
};
