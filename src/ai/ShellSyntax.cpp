#include "ai/ShellSyntax.h"

#include "ai/ShellBraceExpansion.h"
#include "ai/ShellCommandLines.h"

#include <QScopeGuard>
#include <QStringList>

#include <algorithm>
#include <array>
#include <utility>

namespace shell_reading {

bool isIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

bool isAssignment(const QString& word)
{
    return isAssignment(QStringView(word));
}

namespace {

// ${…} and $((…)) inside each other are read this deep.
constexpr int maxBraces = 64;
// Stands between the words a substitution's unquoted output splits into.
constexpr char16_t fieldBreak = 0x1f;

// What an ASCII character is to the words of terminal text, looked up in
// one step: a blank, an operator of the shell (| & ; ( ) < >), a backquote,
// or a character a region starts with (\ ' " $ `). Other characters are
// letters of a word.
enum TextChar : unsigned char { blankChar = 1, operatorChar = 2, backquoteChar = 4, regionChar = 8 };
constexpr std::array<unsigned char, 128> textChars = [] {
    std::array<unsigned char, 128> table{};
    for (const char c : {' ', '\t', '\r'})
        table[size_t(c)] = blankChar;
    for (const char c : {'|', '&', ';', '(', ')', '<', '>'})
        table[size_t(c)] = operatorChar;
    for (const char c : {'\\', '\'', '"', '$'})
        table[size_t(c)] = regionChar;
    table[size_t('`')] = backquoteChar | regionChar;
    return table;
}();

unsigned char textChar(QChar c) { return c.unicode() < 128 ? textChars[c.unicode()] : 0; }

// A character that, inside a word, is only a letter of it wherever it
// stands: ASCII, no blank, line break, operator, region, brace or '#'.
bool isWordLetter(QChar c)
{
    const char16_t u = c.unicode();
    return u > 32 && u < 127 && textChars[u] == 0 && u != u'{' && u != u'#';
}

// Where a region is read: bare, between double quotes, or in the text of a
// here-document whose delimiter was not quoted.
enum class Quoting { none, doubleQuotes, hereDocument };

// Where the splitter stands in a case clause.
enum class CaseStep { subject, in, pattern, body };

// A character a quoted or substituted region can start with.
bool opensRegion(QChar c) { return textChar(c) & regionChar; }


// Where only the places of words are read: notes that a region was not
// read to its end, and takes no scripts.
class FailureNote final : public ScriptSink
{
public:
    bool unclosed = false;
    void substitution(const QString&, const std::vector<SimpleCommand>&, int) override {}
    void processOutput(const QString&, const QString&) override {}
    void failed(const QString&) override { unclosed = true; }
};

class Splitter
{
public:
    Splitter(QStringView text, ScriptSink& sink, bool comments)
        : m_text(text), m_sink(sink), m_comments(comments)
    {
    }

    // Reads only where the regions of `text` end: no values are built and
    // no scripts are handed on; `note` learns of a region never closed.
    Splitter(QStringView text, FailureNote& note, bool plainStrings)
        : m_text(text), m_sink(note), m_note(&note), m_comments(false), m_placesOnly(true),
          m_plainStrings(plainStrings)
    {
    }

    // The commands from `i` to the end of the text, or, in a substitution,
    // to its closing parenthesis (`i` ends after it).
    std::vector<SimpleCommand> commands(qsizetype& i, int depth, bool inSubstitution);

    // A here-document's text with its substitutions run.
    QString expanded(int depth)
    {
        QString out;
        bool quoted = false;
        for (qsizetype i = 0; i < m_text.size();) {
            if (!opensRegion(m_text[i]) || !region(i, depth, Quoting::hereDocument, out, quoted))
                out += m_text[i++];
        }
        return out;
    }

    bool closed = false; // a substitution's closing parenthesis was found

    bool words(qsizetype from, const TerminalText& lenient, QList<TextWord>& words);
    qsizetype quotedEnd(qsizetype at, const TerminalText& lenient);
    void strings(qsizetype from, const TerminalText& lenient, QList<TextWord>& strings);
    qsizetype doubledQuotes(qsizetype at, qsizetype end, const TerminalText& lenient);

private:
    QStringView m_text;
    ScriptSink& m_sink;
    FailureNote* m_note = nullptr; // where only places are read
    bool m_comments;
    bool m_placesOnly = false; // only where regions end is read
    bool m_plainStrings = false; // "…" holds escapes only, $'…' is no region
    bool m_pastPlain = false; // a region was read that plain strings read otherwise
    bool m_splitsWords = false; // a word may hold field breaks
    int m_bracesOpen = 0; // ${ and $(( being read

    // A splitter for a script inside this text, read from its start.
    Splitter nested() const
    {
        Splitter inner(m_text, m_sink, m_comments);
        inner.m_placesOnly = m_placesOnly;
        return inner;
    }
    qsizetype regionEnd(qsizetype at);
    void lineWords(qsizetype from, const TerminalText& lenient, QList<TextWord>& words);
    void readWord(TextWord& word, const TerminalText& lenient, QList<TextWord>* strings);
    // The characters that end a word.
    static unsigned char wordEnds(const TerminalText& lenient)
    {
        return blankChar | operatorChar | (lenient.backquoteCommands ? backquoteChar : 0);
    }

    // Reads the text with `read`, as bash reads it. Text that bash would
    // read past its end with a region still open is read again with plain
    // strings (escapes alone in "…", $'…' as '…'): in terminal text it is
    // a fragment or prose, and the words after a stray quote or a cut
    // substitution are still read as words. (Without a region that plain
    // strings read otherwise, the second reading would be the first.)
    template <typename Read>
    auto plainWhenUnclosed(Read read)
    {
        m_note->unclosed = false;
        m_pastPlain = false;
        auto result = read();
        if (!m_note->unclosed || !m_pastPlain || m_plainStrings)
            return result;
        m_pastPlain = false;
        m_plainStrings = true;
        result = read();
        m_plainStrings = false;
        return result;
    }
    void put(QString& out, QStringView value) const
    {
        if (!m_placesOnly)
            out += value;
    }
    void put(QString& out, QChar c) const
    {
        if (!m_placesOnly)
            out += c;
    }

    bool region(qsizetype& i, int depth, Quoting quoting, QString& out, bool& quoted);
    void substitution(qsizetype& i, int depth, Quoting quoting, QString& out);
    void backquoted(qsizetype& i, int depth, Quoting quoting, QString& out);
    void skipTo(qsizetype& i, int depth, QChar close, QString& out);
    QString hereDocument(qsizetype& i, const QString& delimiter, bool expands, bool stripTabs, int depth);

    // A substitution in a script already nested as deep as scripts are
    // read: the rest of the text is not read.
    bool tooDeep(qsizetype& i, qsizetype start, int depth, QString& out)
    {
        if (depth < maxScriptDepth)
            return false;
        m_sink.failed(QStringLiteral("scripts are nested more than %1 levels deep").arg(maxScriptDepth));
        put(out, m_text.mid(start));
        i = m_text.size();
        return true;
    }

    void appendOutput(QString& out, const QString& output, QStringView raw, Quoting quoting)
    {
        if (output.isNull()) {
            out += raw;
        } else if (quoting != Quoting::none) {
            out += output;
        } else {
            // Bare, the output is split into words at blanks.
            m_splitsWords = true;
            for (QChar c : output)
                out += c.isSpace() ? QChar(fieldBreak) : c;
        }
    }
};

// The one reader of a quoted or substituted region: a backslash escape,
// '…', $'…', "…", $(…), $((…)), ${…}, `…`, <(…) or >(…) at `i`, as it is
// read where it stands. Its value is added to `out` and `i` moves past it;
// false when no region starts at `i`.
bool Splitter::region(qsizetype& i, int depth, Quoting quoting, QString& out, bool& quoted)
{
    const QStringView t = m_text;
    const qsizetype n = t.size();
    const QChar c = t[i];
    const QChar next = i + 1 < n ? t[i + 1] : QChar();
    const bool bare = quoting == Quoting::none;
    if (c == QLatin1Char('\\')) {
        if (next == QLatin1Char('\n')) {
            i += 2; // a line continued
        } else if (bare) {
            if (i + 1 < n)
                put(out, next);
            quoted = true;
            i = std::min(i + 2, n);
        } else if (next == QLatin1Char('$') || next == QLatin1Char('`') || next == QLatin1Char('\\')
                   || (next == QLatin1Char('"') && quoting == Quoting::doubleQuotes)) {
            put(out, next);
            i += 2;
        } else {
            put(out, c);
            ++i;
        }
        return true;
    }
    if (c == QLatin1Char('\'') && bare) {
        qsizetype end = i + 1;
        while (end < n && t[end] != QLatin1Char('\''))
            ++end;
        if (end >= n)
            m_sink.failed(QStringLiteral("a quote is never closed"));
        put(out, t.mid(i + 1, end - i - 1));
        quoted = true;
        i = std::min(end + 1, n);
        return true;
    }
    if (c == QLatin1Char('$') && next == QLatin1Char('\'') && bare && !m_plainStrings) {
        qsizetype end = i + 2;
        while (end < n && t[end] != QLatin1Char('\''))
            end += t[end] == QLatin1Char('\\') ? 2 : 1;
        if (end >= n)
            m_sink.failed(QStringLiteral("a quote is never closed"));
        end = std::min(end, n);
        if (!m_placesOnly)
            out += decodedEscapes(t.mid(i + 2, end - i - 2));
        m_pastPlain = true;
        quoted = true;
        i = std::min(end + 1, n);
        return true;
    }
    if (c == QLatin1Char('"') && bare) {
        ++i;
        while (i < n && t[i] != QLatin1Char('"')) {
            if (opensRegion(t[i])) {
                if (!region(i, depth, Quoting::doubleQuotes, out, quoted))
                    put(out, t[i++]);
                continue;
            }
            // The run of text up to the quote's end or a region goes in at once.
            qsizetype end = i + 1;
            while (end < n && t[end] != QLatin1Char('"') && !opensRegion(t[end]))
                ++end;
            put(out, t.mid(i, end - i));
            i = end;
        }
        if (i >= n)
            m_sink.failed(QStringLiteral("a quote is never closed"));
        quoted = true;
        i = std::min(i + 1, n);
        return true;
    }
    if (m_plainStrings && !bare)
        return false;
    if (c == QLatin1Char('`')) {
        m_pastPlain = m_pastPlain || !bare;
        backquoted(i, depth, quoting, out);
        return true;
    }
    if (c == QLatin1Char('$') && next == QLatin1Char('{')) {
        m_pastPlain = m_pastPlain || !bare;
        const qsizetype start = i;
        i += 2;
        QString inner;
        skipTo(i, depth, QLatin1Char('}'), inner);
        put(out, t.mid(start, i - start));
        return true;
    }
    if ((c == QLatin1Char('$') || (bare && (c == QLatin1Char('<') || c == QLatin1Char('>'))))
        && next == QLatin1Char('(')) {
        m_pastPlain = m_pastPlain || !bare;
        substitution(i, depth, quoting, out);
        return true;
    }
    return false;
}

// To the `close` that ends a ${…} or $((…)), past the regions inside.
void Splitter::skipTo(qsizetype& i, int depth, QChar close, QString& out)
{
    if (m_bracesOpen == maxBraces) {
        m_sink.failed(QStringLiteral("${ and $(( are nested more than %1 levels deep").arg(maxBraces));
        i = m_text.size();
        return;
    }
    ++m_bracesOpen;
    const auto leave = qScopeGuard([&] { --m_bracesOpen; });
    const QChar open = close == QLatin1Char(')') ? QLatin1Char('(') : QLatin1Char('{');
    int level = 1;
    bool quoted = false;
    while (i < m_text.size()) {
        const QChar c = m_text[i];
        if (c == close && --level == 0) {
            ++i;
            return;
        }
        if (c == open)
            ++level;
        if (!opensRegion(m_text[i]) || !region(i, depth, Quoting::doubleQuotes, out, quoted))
            put(out, m_text[i++]);
    }
    m_sink.failed(QStringLiteral("a %1 is never closed").arg(close == QLatin1Char(')') ? QStringLiteral("$((")
                                                                                        : QStringLiteral("${")));
}

// $(…), <(…) or >(…): its script is read, and the word gets its output
// when that is literal text, otherwise the substitution as written.
void Splitter::substitution(qsizetype& i, int depth, Quoting quoting, QString& out)
{
    const qsizetype start = i;
    if (m_text[i] == QLatin1Char('$') && i + 2 < m_text.size() && m_text[i + 2] == QLatin1Char('(')) {
        i += 3; // arithmetic
        QString inner;
        skipTo(i, depth, QLatin1Char(')'), inner);
        if (i < m_text.size() && m_text[i] == QLatin1Char(')'))
            ++i;
        put(out, m_text.mid(start, i - start));
        return;
    }
    i += 2;
    if (tooDeep(i, start, depth, out))
        return;
    Splitter inner = nested();
    const std::vector<SimpleCommand> commands = inner.commands(i, depth + 1, true);
    if (m_placesOnly)
        return; // its end is all that was asked
    if (!inner.closed)
        m_sink.failed(QStringLiteral("a %1( is never closed").arg(m_text[start]));
    m_sink.substitution(m_text.mid(start + 2, i - start - 2 - (inner.closed ? 1 : 0)).toString(), commands,
                        depth + 1);
    const QString output = inner.closed ? literalOutput(commands) : QString();
    const QStringView raw = m_text.mid(start, i - start);
    if (m_text[start] == QLatin1Char('$')) {
        appendOutput(out, output, raw, quoting);
        return;
    }
    if (!output.isNull())
        m_sink.processOutput(raw.toString(), output);
    out += raw;
}

// `…`: backslashes before ` $ and \ (and " between double quotes) are taken
// off, then what is left is read as a script.
void Splitter::backquoted(qsizetype& i, int depth, Quoting quoting, QString& out)
{
    const qsizetype start = i;
    QString script;
    qsizetype k = i + 1;
    while (k < m_text.size() && m_text[k] != QLatin1Char('`')) {
        const QChar c = m_text[k];
        const QChar e = k + 1 < m_text.size() ? m_text[k + 1] : QChar();
        if (c == QLatin1Char('\\') && (e == QLatin1Char('`') || e == QLatin1Char('$') || e == QLatin1Char('\\')
                                       || (e == QLatin1Char('"') && quoting == Quoting::doubleQuotes))) {
            put(script, e);
            k += 2;
            continue;
        }
        put(script, c);
        ++k;
    }
    if (k >= m_text.size())
        m_sink.failed(QStringLiteral("a backquote is never closed"));
    i = std::min(k + 1, m_text.size());
    if (m_placesOnly)
        return; // its end is all that was asked
    if (tooDeep(i, start, depth, out))
        return;
    Splitter inner(script, m_sink, m_comments);
    qsizetype from = 0;
    const std::vector<SimpleCommand> commands = inner.commands(from, depth + 1, false);
    m_sink.substitution(script, commands, depth + 1);
    appendOutput(out, k < m_text.size() ? literalOutput(commands) : QString(), m_text.mid(start, i - start),
                 quoting);
}

// The text of a here-document starting at `i`, ended as bash ends it: by a
// line that is the delimiter and nothing else (after leading tabs with
// <<-). Where the delimiter was not quoted, a backslash at a line's end
// joins the next line to it, and substitutions in the text are run.
QString Splitter::hereDocument(qsizetype& i, const QString& delimiter, bool expands, bool stripTabs, int depth)
{
    const QStringView t = m_text;
    const qsizetype n = t.size();
    QString body;
    while (i < n) {
        QString line;
        for (bool more = true; more && i < n;) {
            qsizetype end = t.indexOf(QLatin1Char('\n'), i);
            if (end < 0)
                end = n;
            qsizetype from = i;
            while (stripTabs && from < end && t[from] == QLatin1Char('\t'))
                ++from;
            QStringView physical = t.mid(from, end - from);
            i = std::min(end + 1, n);
            qsizetype backslashes = 0;
            while (backslashes < physical.size() && physical[physical.size() - 1 - backslashes] == QLatin1Char('\\'))
                ++backslashes;
            more = expands && end < n && backslashes % 2 == 1;
            line += more ? physical.chopped(1) : physical;
        }
        if (line == delimiter)
            break;
        body += line;
        body += QLatin1Char('\n');
    }
    if (!expands)
        return body;
    Splitter text(body, m_sink, m_comments);
    return text.expanded(depth);
}

std::vector<SimpleCommand> Splitter::commands(qsizetype& i, int depth, bool inSubstitution)
{
    std::vector<SimpleCommand> commands;
    SimpleCommand current;
    QString word;
    bool inWord = false;
    bool wordQuoted = false;
    // A bare { in the word, and where the word holds quoted, escaped or
    // substituted text (brace expansion leaves those alone).
    bool wordBraces = false;
    std::vector<std::pair<qsizetype, qsizetype>> wordRegions;
    struct PendingDocument
    {
        size_t command;
        QString delimiter;
        bool expands;
        bool stripTabs;
    };
    std::vector<PendingDocument> documents; // start on the next line
    bool wantDelimiter = false;
    bool stripTabs = false;
    bool wantHereString = false;
    int subshell = 0;
    std::vector<CaseStep> cases;
    int patternWords = 0;

    // Only reserved words that a command follows stand before the word.
    const auto atCommandStart = [&] {
        static const QStringList before{QStringLiteral("do"), QStringLiteral("then"), QStringLiteral("else"),
                                        QStringLiteral("elif"), QStringLiteral("if"), QStringLiteral("while"),
                                        QStringLiteral("until"), QStringLiteral("!"), QStringLiteral("{"),
                                        QStringLiteral("time")};
        for (const ShellWord& earlier : current.words) {
            if (earlier.isRedirect || !before.contains(earlier.text))
                return false;
        }
        return true;
    };
    const auto inPattern = [&] { return !cases.empty() && cases.back() == CaseStep::pattern; };
    const auto pushWord = [&](const QString& text) {
        if (!m_splitsWords || !text.contains(QChar(fieldBreak))) {
            current.words.push_back({text, false});
            return;
        }
        for (const QString& part : text.split(QChar(fieldBreak), Qt::SkipEmptyParts))
            current.words.push_back({part, false});
    };
    const auto endWord = [&] {
        if (!inWord)
            return;
        const bool keyword = !wordQuoted;
        if (wantDelimiter) {
            documents.push_back({commands.size(), word, !wordQuoted, stripTabs});
            wantDelimiter = false;
        } else if (wantHereString) {
            current.hereText = QString(word).replace(QChar(fieldBreak), QLatin1Char(' '));
            wantHereString = false;
        }
        if (inPattern()) {
            // A pattern is no command; "esac" in its place ends the clause.
            if (keyword && patternWords == 0 && word == QLatin1String("esac")) {
                cases.pop_back();
                pushWord(word);
            } else {
                ++patternWords;
            }
        } else {
            if (!cases.empty() && cases.back() == CaseStep::subject) {
                cases.back() = CaseStep::in;
            } else if (!cases.empty() && cases.back() == CaseStep::in) {
                if (keyword && word == QLatin1String("in")) {
                    cases.back() = CaseStep::pattern;
                    patternWords = 0;
                }
            } else if (keyword && word == QLatin1String("case") && atCommandStart()) {
                cases.push_back(CaseStep::subject);
            } else if (keyword && word == QLatin1String("esac") && !cases.empty() && atCommandStart()) {
                cases.pop_back();
            }
            if (!wordBraces) {
                pushWord(word);
            } else {
                QByteArray literal(word.size(), 0);
                for (const auto& [from, to] : wordRegions) {
                    std::fill(literal.begin() + from, literal.begin() + to, 1);
                    if (from == to && to < literal.size())
                        literal[to] = char(literal[to] | 2); // "" before it
                }
                for (const QString& expanded : braceExpansion(word, m_sink, literal))
                    pushWord(expanded);
            }
        }
        word.clear();
        inWord = false;
        wordQuoted = false;
        wordBraces = false;
        wordRegions.clear();
    };
    const auto endCommand = [&](bool pipeAfter) {
        endWord();
        if (current.words.empty()) {
            // No command to end: after | or ( a line break goes on to it.
            current.pipedIn = current.pipedIn || pipeAfter;
            current.subshell = subshell;
            return;
        }
        commands.push_back(std::move(current));
        current = SimpleCommand{};
        current.pipedIn = pipeAfter;
        current.subshell = subshell;
    };

    const QStringView t = m_text;
    const qsizetype n = t.size();
    while (i < n) {
        const QChar c = t[i];
        const QChar next = i + 1 < n ? t[i + 1] : QChar();
        if (isShellBlank(c)) {
            endWord();
            ++i;
        } else if (c == QLatin1Char('\n')) {
            endCommand(false);
            ++i;
            for (const PendingDocument& document : documents) {
                const QString text = hereDocument(i, document.delimiter, document.expands, document.stripTabs, depth);
                if (document.command < commands.size())
                    commands[document.command].hereText = text;
            }
            documents.clear();
        } else if (c == QLatin1Char('#') && !inWord && m_comments) {
            while (i < n && t[i] != QLatin1Char('\n'))
                ++i;
        } else if (inPattern() && (c == QLatin1Char('|') || c == QLatin1Char(')')
                                   || (c == QLatin1Char('(') && !inWord && patternWords == 0))) {
            endWord();
            if (!inPattern())
                continue; // that word was "esac": the character is read anew
            ++i;
            if (c == QLatin1Char(')')) {
                cases.back() = CaseStep::body;
                endCommand(false);
            }
        } else if ((c == QLatin1Char('<') || c == QLatin1Char('>')) && next == QLatin1Char('(')) {
            const qsizetype before = word.size();
            region(i, depth, Quoting::none, word, wordQuoted);
            if (word.size() > before)
                wordRegions.emplace_back(before, word.size());
            inWord = true;
        } else if (c == QLatin1Char('<') || c == QLatin1Char('>') || (c == QLatin1Char('&') && next == QLatin1Char('>'))) {
            // A file descriptor number right before the operator is part of it.
            QString op;
            bool numbered = inWord && !word.isEmpty() && !wordQuoted;
            for (QChar d : std::as_const(word))
                numbered = numbered && d.isDigit();
            if (numbered) {
                op = word;
                word.clear();
                wordRegions.clear();
                inWord = false;
            } else {
                endWord();
            }
            op += c;
            ++i;
            while (i < n && op.size() < 6
                   && (t[i] == QLatin1Char('>') || t[i] == QLatin1Char('<') || t[i] == QLatin1Char('&')
                       || t[i] == QLatin1Char('|') || t[i] == QLatin1Char('-'))) {
                if (t[i] == QLatin1Char('-') && !op.endsWith(QLatin1String("<<")))
                    break;
                op += t[i++];
            }
            current.words.push_back({op, true});
            wantHereString = op.startsWith(QLatin1String("<<<"));
            wantDelimiter = op.startsWith(QLatin1String("<<")) && !wantHereString;
            stripTabs = op.endsWith(QLatin1String("<<-"));
        } else if (c == QLatin1Char('|')) {
            bool pipe = true;
            ++i;
            if (i < n && t[i] == QLatin1Char('|')) {
                pipe = false;
                ++i;
            } else if (i < n && t[i] == QLatin1Char('&')) {
                ++i;
            }
            endCommand(pipe);
        } else if (c == QLatin1Char(';') && next == QLatin1Char(';') && !cases.empty()) {
            // ;; ;;& and ;& end a case branch: a pattern comes next.
            endCommand(false);
            i += i + 2 < n && t[i + 2] == QLatin1Char('&') ? 3 : 2;
            cases.back() = CaseStep::pattern;
            patternWords = 0;
        } else if (c == QLatin1Char(';') && next == QLatin1Char('&') && !cases.empty()) {
            endCommand(false);
            i += 2;
            cases.back() = CaseStep::pattern;
            patternWords = 0;
        } else if (c == QLatin1Char('&') || c == QLatin1Char(';')) {
            endCommand(false);
            ++i;
        } else if (c == QLatin1Char('(')) {
            // The subshell's first command reads the pipe into it: a | (b).
            ++subshell;
            endCommand(false);
            ++current.opens;
            ++i;
        } else if (c == QLatin1Char(')')) {
            ++i;
            if (subshell == 0 && inSubstitution) {
                endCommand(false);
                closed = true;
                break;
            }
            subshell = std::max(0, subshell - 1);
            endWord();
            if (current.words.empty() && current.opens > 0)
                --current.opens; // ( ) with no command in it
            endCommand(false);
        } else if (const qsizetype before = word.size();
                   opensRegion(c) && region(i, depth, Quoting::none, word, wordQuoted)) {
            if (word.size() > before)
                wordRegions.emplace_back(before, word.size());
            else if (c == QLatin1Char('\'') || c == QLatin1Char('"')
                     || (c == QLatin1Char('$') && (next == QLatin1Char('\'') || next == QLatin1Char('"'))))
                wordRegions.emplace_back(before, before); // an empty quoted string
            inWord = true;
        } else {
            // The run of letters this one starts goes in at once.
            qsizetype end = i + 1;
            while (end < n && isWordLetter(t[end]))
                ++end;
            wordBraces = wordBraces || c == QLatin1Char('{');
            word += t.mid(i, end - i);
            inWord = true;
            i = end;
        }
    }
    endCommand(false);
    return commands;
}

bool isQuote(QChar c) { return c == QLatin1Char('\'') || c == QLatin1Char('"'); }

// An apostrophe between two letters (doesn't, it's).
bool isApostrophe(QStringView t, qsizetype k)
{
    return t[k] == QLatin1Char('\'') && k > 0 && k + 1 < t.size() && t[k - 1].isLetter() && t[k + 1].isLetter();
}

// The words of the text from `from` on, by their places. Quoted strings,
// escapes and substitutions are read by the one region reader, as bash
// reads them; the leniencies terminal text needs are the options'.
bool Splitter::words(qsizetype from, const TerminalText& lenient, QList<TextWord>& words)
{
    plainWhenUnclosed([&] {
        lineWords(from, lenient, words);
        return 0;
    });
    return m_pastPlain;
}

void Splitter::lineWords(qsizetype from, const TerminalText& lenient, QList<TextWord>& words)
{
    words.clear();
    const QStringView t = m_text;
    const qsizetype n = t.size();
    const unsigned char ends = wordEnds(lenient);
    qsizetype k = from;
    while (k < n) {
        const QChar c = t[k];
        if (textChar(c) & blankChar) {
            ++k;
            continue;
        }
        TextWord word{};
        word.start = k;
        if (textChar(c) & ends) {
            // A run of one operator character: || && ;; << <<< >> ((.
            while (k < n && t[k] == c)
                ++k;
            word.end = word.innerEnd = k;
            word.innerStart = word.start;
            word.op = true;
            words.append(word);
            continue;
        }
        readWord(word, lenient, nullptr);
        k = word.end;
        words.append(word);
    }
}

// Reads the word that starts at `word.start` to its end, and notes each
// quoted string in it ('…', "…", $'…') in `strings` when given.
void Splitter::readWord(TextWord& word, const TerminalText& lenient, QList<TextWord>* strings)
{
    const QStringView t = m_text;
    const qsizetype n = t.size();
    const unsigned char ends = wordEnds(lenient);
    qsizetype k = word.start;
    qsizetype firstString = -1; // the end of a quoted string the word starts with
    while (k < n) {
        const QChar d = t[k];
        const unsigned char kind = textChar(d);
        if (kind & ends)
            break;
        const qsizetype at = k;
        if (!(kind & regionChar)) {
            ++k;
            continue;
        }
        if (lenient.apostrophes && isApostrophe(t, k)) {
            ++k;
            continue;
        }
        // Bare, a substitution's commands are read in line: their words
        // are the line's, their parentheses operators.
        if (lenient.scriptsInLine && d == QLatin1Char('$') && k + 1 < n
            && (t[k + 1] == QLatin1Char('(') || t[k + 1] == QLatin1Char('{'))) {
            ++k;
            continue;
        }
        const qsizetype end = regionEnd(k);
        if (end == k) {
            ++k;
            continue;
        }
        k = end;
        const qsizetype opening = isQuote(d) ? 1 : d == QLatin1Char('$') && t[at + 1] == QLatin1Char('\'') ? 2 : 0;
        if (opening == 0)
            continue; // an escape
        word.quoted = true;
        if (opening == 1)
            k = doubledQuotes(at, k, lenient);
        if (at == word.start)
            firstString = k;
        if (strings) {
            const bool closed = k - at > opening && t[k - 1] == t[at + opening - 1];
            strings->append({at, k, at + opening, closed ? k - 1 : k, false, true});
        }
    }
    word.end = k;
    word.innerStart = word.start;
    word.innerEnd = word.end;
    // A word that is one quoted string: its text is inside the quotes.
    const qsizetype opening = t[word.start] == QLatin1Char('$') ? 2 : 1;
    if (firstString == word.end && word.end - word.start > opening
        && t[word.end - 1] == t[word.start + opening - 1]) {
        word.innerStart = word.start + opening;
        word.innerEnd = word.end - 1;
    }
}

void Splitter::strings(qsizetype from, const TerminalText& lenient, QList<TextWord>& strings)
{
    plainWhenUnclosed([&] {
        strings.clear();
        TextWord word{};
        word.start = from;
        readWord(word, lenient, &strings);
        return 0;
    });
}

// Past a quote doubled inside the string that opened at `at` and was read
// to `end`: SQL and YAML write 'it''s' for one string where the shell reads
// two. Returns where the string ends.
qsizetype Splitter::doubledQuotes(qsizetype at, qsizetype end, const TerminalText& lenient)
{
    const QChar quote = m_text[at];
    // Not after an empty string: '' stays two quotes.
    while (lenient.doubledQuotes && end - at > 2 && end < m_text.size() && m_text[end] == quote
           && m_text[end - 1] == quote)
        end = regionEnd(end);
    return end;
}

qsizetype Splitter::quotedEnd(qsizetype at, const TerminalText& lenient)
{
    return plainWhenUnclosed([&] { return doubledQuotes(at, regionEnd(at), lenient); });
}

// The end of the region at `at`, or `at` when none starts there.
qsizetype Splitter::regionEnd(qsizetype at)
{
    QString none;
    bool unused = false;
    region(at, 0, Quoting::none, none, unused);
    return at;
}

} // namespace

std::vector<SimpleCommand> splitCommands(const QString& text, ScriptSink& sink, int depth, bool comments)
{
    Splitter splitter(text, sink, comments);
    qsizetype i = 0;
    return splitter.commands(i, depth, false);
}

bool readWords(QStringView text, qsizetype from, qsizetype to, const TerminalText& lenient, QList<TextWord>& words)
{
    FailureNote note;
    return Splitter(text.left(to), note, lenient.plainStrings).words(from, lenient, words);
}

void readStrings(QStringView text, qsizetype from, qsizetype to, const TerminalText& lenient,
                 QList<TextWord>& strings)
{
    FailureNote note;
    Splitter(text.left(to), note, lenient.plainStrings).strings(from, lenient, strings);
}

qsizetype quotedEnd(QStringView text, qsizetype at, qsizetype to, const TerminalText& lenient)
{
    FailureNote note;
    return Splitter(text.left(to), note, lenient.plainStrings).quotedEnd(at, lenient);
}

} // namespace shell_reading
