#include "ai/ShellCommandFinder.h"

#include "ai/ShellPrograms.h"
#include "ai/TextScan.h"

#include <array>

namespace shell_reading {

namespace {

// The longest program name looked up in the program table.
constexpr qsizetype longestRunnerName = 24;

bool holdsQuoting(QStringView word)
{
    for (const QChar c : word) {
        if (c == QChar(u'\\') || c == QChar(u'\'') || c == QChar(u'"'))
            return true;
    }
    return false;
}

// Quote removal as bash does it on a word without substitutions: '…'
// stands for its text, "…" for its text with \" \\ \$ \` unescaped, and
// a bare \x for x.
void unquote(QStringView word, QString& out)
{
    out.resize(0); // keeps its buffer for the next word
    QChar quote;
    for (qsizetype k = 0; k < word.size(); ++k) {
        const QChar c = word[k];
        if (quote.isNull()) {
            if (c == QChar(u'\'') || c == QChar(u'"'))
                quote = c;
            else if (c == QChar(u'\\') && k + 1 < word.size())
                out += word[++k];
            else
                out += c;
        } else if (c == quote) {
            quote = QChar();
        } else if (quote == QChar(u'"') && c == QChar(u'\\') && k + 1 < word.size()
                   && textscan::isOneOf(word[k + 1], "\"\\$`")) {
            out += word[++k];
        } else {
            out += c;
        }
    }
}

QStringView withoutFolder(QStringView name)
{
    const qsizetype slash = textscan::findLastChar(name, u'/');
    return slash < 0 ? name : name.mid(slash + 1);
}

// The row of the program a word names, read without a copy: a word with
// quotes is unquoted into a small buffer, and one too long for any
// program's path is none.
const Program* runnerNamed(QStringView word)
{
    // One look at its characters for where its name starts, up to the
    // first quoting: a slash (1), a quote or a backslash (2).
    static constexpr std::array<unsigned char, 128> marks = [] {
        std::array<unsigned char, 128> table{};
        table[size_t('/')] = 1;
        for (const char c : {'\\', '\'', '"'})
            table[size_t(c)] = 2;
        return table;
    }();
    qsizetype nameStart = 0;
    bool quoting = false;
    for (qsizetype k = 0; k < word.size(); ++k) {
        const char16_t c = word[k].unicode();
        if (c < 128 && marks[c]) {
            if (marks[c] != 1) {
                quoting = true;
                break;
            }
            nameStart = k + 1;
        }
    }
    if (!quoting) {
        const QStringView name = word.mid(nameStart);
        return name.size() <= longestRunnerName ? programNamed(name) : nullptr;
    }
    constexpr qsizetype capacity = 128;
    if (word.size() > capacity + 2)
        return nullptr;
    // Every character past the last slash but a quote or a backslash stays
    // in the name: one that no program's name holds turns the word away
    // before it is unquoted (a word that fits the buffer whole).
    if (word.size() <= capacity) {
        const std::array<bool, 128>& inNames = programNameChars();
        // The last character first: a word of an argument list (f('x',)
        // ends in one that no name holds.
        const char16_t last = word.back().unicode();
        if (last < 128 && !inNames[last] && last != u'\\' && last != u'\'' && last != u'"')
            return nullptr;
        for (qsizetype k = textscan::findLastChar(word, u'/') + 1; k < word.size(); ++k) {
            const char16_t c = word[k].unicode();
            if (c < 128 && !inNames[c] && c != u'\\' && c != u'\'' && c != u'"')
                return nullptr;
        }
    }
    char16_t buffer[capacity];
    qsizetype n = 0;
    QChar quote;
    for (qsizetype k = 0; k < word.size() && n < capacity; ++k) {
        const QChar c = word[k];
        if (quote.isNull() && (c == QChar(u'\'') || c == QChar(u'"'))) {
            quote = c;
        } else if (quote.isNull() && c == QChar(u'\\') && k + 1 < word.size()) {
            buffer[n++] = word[++k].unicode();
        } else if (!quote.isNull() && c == quote) {
            quote = QChar();
        } else if (quote == QChar(u'"') && c == QChar(u'\\') && k + 1 < word.size()
                   && textscan::isOneOf(word[k + 1], "\"\\$`")) {
            buffer[n++] = word[++k].unicode();
        } else {
            buffer[n++] = c.unicode();
        }
    }
    const QStringView name = withoutFolder(QStringView(buffer, n));
    return name.size() <= longestRunnerName ? programNamed(name) : nullptr;
}

} // namespace

QStringView programName(QStringView word, QString& storage)
{
    if (!holdsQuoting(word))
        return withoutFolder(word);
    unquote(word, storage);
    return withoutFolder(storage);
}

bool endsCommand(QStringView op)
{
    return !op.isEmpty() && textscan::isOneOf(op.front(), "|&;()`");
}

void CommandFinder::peel(const QList<TextWord>& words, FoundCommand& command)
{
    const int to = command.end;
    int k = command.first;
    for (int peels = 0; k < to && peels < 32; ++peels) {
        // Redirections and assignments before the program.
        while (k < to) {
            if (words[k].op) {
                const QStringView op = raw(words[k]);
                const bool redirect = op.front() == QChar(u'<') || op.front() == QChar(u'>');
                k += redirect && k + 1 < to && !words[k + 1].op ? 2 : 1;
            } else if (isAssignment(raw(words[k]))) {
                ++k;
            } else {
                break;
            }
        }
        if (k >= to)
            return;
        const Program* program = runnerNamed(raw(words[k]));
        command.program = k;
        if (!program)
            return;
        if (program->runs == Runs::keyword) {
            ++k;
            continue;
        }
        // The runner's words as bash reads them, to its command's end or
        // as far as a runner's options and operands may reach.
        int count = 0;
        for (int w = k; w < to && count < maxRunnerWords; ++w) {
            if (words[w].op) {
                const QStringView op = raw(words[w]);
                if ((op.front() == QChar(u'<') || op.front() == QChar(u'>')) && w + 1 < to && !words[w + 1].op)
                    ++w; // a redirection's target
                continue;
            }
            // A word without quotes is taken as it stands, without a copy.
            const QStringView text = raw(words[w]);
            if (holdsQuoting(text)) {
                QString& word = m_unquoted[size_t(count)];
                unquote(text, word);
                m_args[size_t(count)] = word;
            } else {
                m_args[size_t(count)] = text;
            }
            m_argWords[size_t(count)] = w;
            ++count;
        }
        const Handed handed = handedOn(*program, RunnerWords(m_args.data(), count));
        if (handed.kind == Handed::nothing || handed.kind == Handed::input || handed.kind == Handed::file
            || handed.at >= count)
            return;
        if (command.runner < 0)
            command.runner = k;
        const int at = m_argWords[size_t(handed.at)];
        if (handed.kind == Handed::script || (handed.kind == Handed::words && at + 1 == to)) {
            if (words[at].quoted) {
                command.script = at;
                command.scriptOffset = handed.offset;
                return;
            }
            if (handed.offset > 0)
                return;
        }
        k = at;
    }
}

void CommandFinder::scriptSpan(const TextWord& w, qsizetype offset, bool handed, qsizetype& from, qsizetype& to) const
{
    from = to = 0;
    const QStringView word = raw(w);
    if (!handed) {
        // A double-quoted word that substitutes a command.
        if (!textscan::hasChar(word, u'"') || !(word.contains(u"$(") || textscan::hasChar(word, u'`')))
            return;
    }
    if (handed && offset == 0 && w.innerStart > w.start) {
        from = w.innerStart;
        to = w.innerEnd;
        return;
    }
    // The word's first quoted string (-c'…', --command="…", x"$(…)").
    QList<TextWord> strings;
    readStrings(m_text, w.start, w.end, m_reading, strings);
    if (!strings.isEmpty()) {
        from = strings.front().innerStart;
        to = strings.front().innerEnd;
    }
}

} // namespace shell_reading
