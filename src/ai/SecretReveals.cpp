#include "ai/SecretReveals.h"

#include "ai/CommandLineSecrets.h"
#include "ai/OutputLines.h"
#include "ai/ShellCommandFinder.h"
#include "ai/ShellPrompts.h"
#include "ai/TextScan.h"

#include <QString>

#include <algorithm>
#include <cstring>
#include <array>
#include <vector>

namespace secretreveal {
namespace {

bool isBlank(QChar c) { return textscan::isLineBlank(c); }
using textscan::isLower;

QStringView trimmed(QStringView text) { return textscan::trimmedLine(text); }

// ---- command words ---------------------------------------------------------------

} // namespace

// A run of a line's word characters that is a word a reveal is known by,
// by its place in the text.
struct Hit
{
    qsizetype start;
    qsizetype end;
};

struct Word
{
    QStringView text; // without its quotes
    bool op = false;  // an operator: |, ||, &&, ;, &, ( ), or a redirection < >
};

// The words of a command (its program first) or of a line's part, read
// in place from the command finder's words.
struct CommandWords
{
    const shell_reading::TextWord* words = nullptr;
    qsizetype count = 0;
    const char16_t* text = nullptr; // where the words' places are
    bool commandOps = false;        // only an operator that ends a command counts

    qsizetype size() const { return count; }
    Word operator[](qsizetype k) const
    {
        const shell_reading::TextWord& w = words[k];
        return {QStringView(text + w.innerStart, w.innerEnd - w.innerStart),
                w.op && (!commandOps || shell_reading::endsCommand(QStringView(text + w.start, w.end - w.start)))};
    }
};

namespace {

bool isOption(QStringView word) { return word.size() > 1 && word.startsWith(QChar(u'-')); }

// ---- what reveals a secret -------------------------------------------------------

// A command whose output is a secret: its program, the subcommand words that
// follow it in this order (others may stand between), an option or a word
// it must hold ("-s" exactly; "jsonpath" anywhere in a word), and whether
// one of its arguments must name a secret (printenv DB_PASSWORD).
struct RevealRow
{
    const char* program;
    const char* subcommand;
    const char* option;
    bool secretArgument = false;
};

constexpr RevealRow revealRows[] = {
    // Secret managers and stores.
    {"vault", "kv get", ""},
    {"vault", "read", ""},
    {"vault", "token create", ""},
    {"vault", "print token", ""},
    {"op", "read", ""},
    {"op", "inject", ""},
    {"pass", "show", ""},
    {"gopass", "show", ""},
    {"gopass", "cat", ""},
    {"gopass", "otp", ""},
    {"aws", "secretsmanager get-secret-value", ""},
    {"aws", "ssm get-parameter", "with-decryption"},
    {"aws", "ssm get-parameters", "with-decryption"},
    {"aws", "ssm get-parameters-by-path", "with-decryption"},
    {"gcloud", "secrets versions access", ""},
    {"az", "keyvault secret show", ""},
    {"kubectl", "get secret", "jsonpath"},
    {"kubectl", "get secret", "template"},
    {"kubectl", "get secrets", "jsonpath"},
    {"kubectl", "view-secret", ""},
    {"doppler", "secrets get", ""},
    {"infisical", "secrets get", ""},
    {"chamber", "read", ""},
    {"bw", "get password", ""},
    {"bw", "get notes", ""},
    {"lpass", "show", "--password"},
    {"keepassxc-cli", "show", "-s"},
    {"keepassxc-cli", "show", "--show-protected"},
    {"security", "find-generic-password", "-w"},
    {"security", "find-internet-password", "-w"},
    {"systemd-creds", "decrypt", ""},
    {"secret-tool", "lookup", ""},
    {"keyring", "get", ""},
    {"kwallet-query", "", "-r"},
    {"kwallet-query", "", "--read-password"},
    {"terraform", "output", "", true},
    {"printenv", "", "", true},
    // Tokens and passwords a CLI prints.
    {"gh", "auth token", ""},
    {"heroku", "auth:token", ""},
    {"aws", "ecr get-login-password", ""},
    {"aws", "sts get-session-token", ""},
    {"aws", "sts assume-role", ""},
    {"aws", "configure export-credentials", ""},
    {"aws", "configure get", "", true},
    {"aws", "iam create-access-key", ""},
    {"gcloud", "auth print-access-token", ""},
    {"gcloud", "auth print-identity-token", ""},
    {"gcloud", "auth application-default print-access-token", ""},
    {"az", "account get-access-token", ""},
    {"az", "acr login", "expose-token"},
    {"az", "storage account keys list", ""},
    {"kubectl", "create token", ""},
    {"kubeadm", "token create", ""},
    {"npm", "token create", ""},
    // Secrets shown on request.
    {"nmcli", "", "-s"},
    {"nmcli", "", "--show-secrets"},
    // Decrypted files and generated passwords.
    {"sops", "", "-d"},
    {"sops", "", "--decrypt"},
    {"ansible-vault", "view", ""},
    {"gpg", "", "-d"},
    {"gpg", "", "--decrypt"},
    {"age", "", "-d"},
    {"age", "", "--decrypt"},
    {"pwgen", "", ""},
    {"apg", "", ""},
    {"xkcdpass", "", ""},
    {"makepasswd", "", ""},
    {"openssl", "rand", ""},
    // Random bytes and one-liners that call a secret generator.
    {"gpg", "", "--gen-random"},
    {"head", "", "/dev/urandom"},
    {"head", "", "/dev/random"},
    {"cat", "", "/dev/urandom"},
    {"tr", "", "/dev/urandom"},
    {"dd", "", "/dev/urandom"},
    {"xxd", "", "/dev/urandom"},
    {"od", "", "/dev/urandom"},
    {"python", "", "secrets."},
    {"python3", "", "secrets."},
    {"python", "", "urandom"},
    {"python3", "", "urandom"},
    {"node", "", "randomBytes"},
    {"ruby", "", "SecureRandom"},
    {"php", "", "random_bytes"},
};

// Options that show secrets whatever the program.
constexpr const char* showSecretOptions[] = {"--show-secrets", "--show-secret", "--show-sensitive", "--reveal",
                                              "--show-password", "--show-passwords"};

// Programs that show a file as it is.
constexpr const char* fileViewers[] = {"cat", "tac", "less", "more", "most", "head", "tail", "bat", "batcat", "nl", "view"};
// Programs that show a file's lines through a pattern or a script, their
// first argument.
constexpr const char* fileFilters[] = {"grep", "egrep", "fgrep", "rg", "awk", "sed"};

// Whether the word is the ASCII value, compared in place.
inline bool equals(QStringView word, QLatin1StringView value)
{
    if (word.size() != value.size())
        return false;
    const char16_t* w = word.utf16();
    for (qsizetype k = 0; k < word.size(); ++k) {
        if (w[k] != char16_t(uchar(value[k].toLatin1())))
            return false;
    }
    return true;
}
inline bool equals(QStringView word, const char* value) { return equals(word, QLatin1StringView(value)); }

// Whether word `w` is option `wanted`, alone or with its value (--opt=x).
bool namesOption(QStringView w, QLatin1StringView wanted)
{
    return equals(w, wanted)
           || (w.size() > wanted.size() && w[wanted.size()] == QChar(u'=') && equals(w.left(wanted.size()), wanted));
}

// Whether `found(word)` holds for a word of the command from word `from` on.
// A redirection belongs to the command: its file is one of its words
// (tr -dc A-Z </dev/urandom); any other operator ends it.
template <typename Found>
bool anyCommandWord(const CommandWords& words, qsizetype from, Found&& found)
{
    for (qsizetype k = from; k < words.size(); ++k) {
        const QStringView w = words[k].text;
        if (words[k].op) {
            if (w.isEmpty() || (w.front() != QChar(u'<') && w.front() != QChar(u'>')))
                break;
            continue;
        }
        if (found(w))
            return true;
    }
    return false;
}

bool optionGiven(const CommandWords& words, qsizetype from, QLatin1StringView wanted)
{
    return anyCommandWord(words, from, [&](QStringView w) {
        if (!wanted.startsWith(QLatin1Char('-')))
            return w.contains(wanted);
        return namesOption(w, wanted)
               || (wanted.size() == 2 && !w.startsWith(u"--") && isOption(w) && w.contains(wanted[1]));
    });
}

// Whether the subcommand's words follow the program in this order.
bool subcommandGiven(const CommandWords& words, qsizetype from, QLatin1StringView wanted)
{
    qsizetype next = 0; // where the next word wanted starts in `wanted`
    for (qsizetype k = from; k < words.size() && !words[k].op && next < wanted.size() && k < from + 12; ++k) {
        qsizetype end = next;
        while (end < wanted.size() && wanted[end] != QLatin1Char(' '))
            ++end;
        if (equals(words[k].text, wanted.mid(next, end - next)))
            next = end + 1;
    }
    return next >= wanted.size();
}

bool namesSecret(QStringView word)
{
    while (word.startsWith(QChar(u'$')) || word.startsWith(QChar(u'{')))
        word = word.mid(1);
    if (word.endsWith(QChar(u'}')))
        word.chop(1);
    return SecretForms::label(word) == SecretForms::Label::strong;
}

bool secretArgumentGiven(const CommandWords& words, qsizetype from)
{
    for (qsizetype k = from; k < words.size() && !words[k].op; ++k) {
        if (!isOption(words[k].text) && namesSecret(words[k].text))
            return true;
    }
    return false;
}

// A row of revealRows as the rules read it, its words measured once.
struct KnownRow
{
    QLatin1StringView subcommand;
    QLatin1StringView option;
    bool secretArgument = false;

    explicit KnownRow(const RevealRow& row)
        : subcommand(row.subcommand), option(row.option), secretArgument(row.secretArgument)
    {
    }
    // Whether it asks for more than its program.
    bool specific() const { return !subcommand.isEmpty() || !option.isEmpty() || secretArgument; }
};

bool matchesRow(const CommandWords& words, qsizetype program, const KnownRow& row)
{
    return (row.subcommand.isEmpty() || subcommandGiven(words, program + 1, row.subcommand))
           && (row.option.isEmpty() || optionGiven(words, program + 1, row.option))
           && (!row.secretArgument || secretArgumentGiven(words, program + 1));
}

// echo "$DB_PASSWORD", printf '%s' $API_TOKEN: a variable named after a secret.
bool echoesSecret(const CommandWords& words, qsizetype program)
{
    for (qsizetype k = program + 1; k < words.size() && !words[k].op; ++k) {
        if (words[k].text.startsWith(QChar(u'$')) && namesSecret(words[k].text))
            return true;
    }
    return false;
}

// kubectl get secret … | base64 -d, jq -r .data.password | base64 --decode.
bool decodesSecret(const CommandWords& words)
{
    bool secretBefore = false;
    for (qsizetype k = 0; k + 1 < words.size(); ++k) {
        const QStringView w = words[k].text;
        if (!words[k].op && CommandLineSecrets::program(w) == u"base64" && secretBefore) {
            for (qsizetype o = k + 1; o < words.size() && !words[o].op; ++o) {
                if (equals(words[o].text, "-d") || equals(words[o].text, "--decode") || equals(words[o].text, "-D"))
                    return true;
            }
        }
        secretBefore = secretBefore || w.contains(u"secret", Qt::CaseInsensitive)
                       || w.contains(u"password", Qt::CaseInsensitive) || w.contains(u"token", Qt::CaseInsensitive);
    }
    return false;
}

} // namespace

enum class Shown { nothing, credentialFile, secret };

namespace {

} // namespace

// A fixed set of words, asked of every line: kept by first letter, with
// the lengths and the second letters the words of each letter have, so
// that most words are turned away at once.
class WordTable
{
public:
    template<typename Words>
    explicit WordTable(const Words& words)
    {
        for (const char* word : words) {
            const QLatin1StringView name(word);
            const uchar letter = uchar(word[0]) & 127;
            std::vector<QLatin1StringView>& known = m_byLetter[letter];
            if (std::find(known.begin(), known.end(), name) != known.end())
                continue;
            known.push_back(name);
            m_lengths[letter] |= quint64(1) << std::min<qsizetype>(name.size(), 63);
            if (name.size() > 1)
                m_seconds[letter][(uchar(word[1]) & 127) >> 6] |= quint64(1) << (uchar(word[1]) & 63);
        }
    }

    bool contains(QStringView word) const
    {
        const qsizetype n = word.size();
        const char16_t* w = word.utf16();
        if (n == 0 || w[0] >= 128 || !(m_lengths[w[0]] >> std::min<qsizetype>(n, 63) & 1))
            return false;
        if (n > 1 && (w[1] >= 128 || !(m_seconds[w[0]][w[1] >> 6] >> (w[1] & 63) & 1)))
            return false;
        for (const QLatin1StringView known : m_byLetter[w[0]]) {
            if (known.size() != n)
                continue;
            qsizetype k = 1;
            while (k < n && w[k] == char16_t(uchar(known[k].toLatin1())))
                ++k;
            if (k == n)
                return true;
        }
        return false;
    }

private:
    std::array<std::vector<QLatin1StringView>, 128> m_byLetter;
    std::array<quint64, 128> m_lengths{};
    std::array<std::array<quint64, 2>, 128> m_seconds{};
};

namespace {

// The programs a rule names, with the file viewers and filters, echo and printf.
std::vector<const char*> programNames()
{
    std::vector<const char*> names{"echo", "printf"};
    for (const RevealRow& row : revealRows)
        names.push_back(row.program);
    names.insert(names.end(), std::begin(fileViewers), std::end(fileViewers));
    names.insert(names.end(), std::begin(fileFilters), std::end(fileFilters));
    return names;
}

// A character of a word a reveal is known by: a letter, a digit, '-', '_'
// or '.'.
bool isWordChar(char16_t c)
{
    static constexpr std::array<bool, 128> chars = [] {
        std::array<bool, 128> table{};
        for (int u = 0; u < 128; ++u)
            table[size_t(u)] = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-'
                               || u == '_' || u == '.';
        return table;
    }();
    return c < 128 && chars[c];
}

// Whether a run of the line's word characters names an encoder.
bool namesEncoder(QStringView line)
{
    static const WordTable encoders(CommandLineSecrets::encoderNames());
    qsizetype run = 0;
    for (qsizetype k = 0; k <= line.size(); ++k) {
        if (k < line.size() && isWordChar(line[k].unicode()))
            continue;
        if (k - run >= 2 && encoders.contains(line.mid(run, k - run)))
            return true;
        run = k + 1;
    }
    return false;
}

// The words a reveal is known by: every program a rule names, the
// show-secrets options, and base64 for a decode.
const WordTable& revealWords()
{
    static const WordTable needed = [] {
        std::vector<const char*> words = programNames();
        words.insert(words.end(), std::begin(showSecretOptions), std::end(showSecretOptions));
        words.push_back("base64");
        return WordTable(words);
    }();
    return needed;
}

// Each run of two or more word characters (isWordChar) in `chars[0, size)`
// that `needed` holds, handed to `found(start, end)` in their order; the
// walk stops when it returns true.
template <typename Found>
Q_ALWAYS_INLINE bool eachRevealWord(const WordTable& needed, const char16_t* chars, qsizetype size, Found&& found)
{
    for (qsizetype k = 0; k < size;) {
        while (k < size && !isWordChar(chars[k]))
            ++k;
        const qsizetype run = k;
        while (k < size && isWordChar(chars[k]))
            ++k;
        if (k - run >= 2 && needed.contains(QStringView(chars + run, k - run)) && found(run, k))
            return true;
    }
    return false;
}

// Whether a word holds a word a reveal is known by: a run of word
// characters (isWordChar) that revealWords() holds.
bool holdsRevealWord(QStringView word)
{
    // Read through the view's own pointer: every index below is in range.
    return eachRevealWord(revealWords(), word.utf16(), word.size(), [](qsizetype, qsizetype) { return true; });
}

// Whether a line holds two word characters side by side, as every word a
// reveal is known by does: most lines without are turned away at once.
bool holdsWordRun(QStringView line)
{
    const char16_t* chars = line.utf16();
    bool before = false;
    for (qsizetype k = 0; k < line.size(); ++k) {
        const bool word = isWordChar(chars[k]);
        if (word && before)
            return true;
        before = word;
    }
    return false;
}

// Whether a command line holds a word some command that shows a secret
// needs, noting in `hits` every such word, by its place (the line starts at
// `offset` in the text). Every such command holds a word it is known by:
// its program's name (a row's, a file viewer's or filter's, echo's or
// printf's), a show-secrets option, or base64 for a decode. A command's
// word starts after a blank, a prompt, an operator, a quote or a path's
// '/', and ends before a blank, an operator, a quote or an option's '=';
// neither side is a character of such a word. So a line in which no run of
// those characters is a known word shows nothing, and is passed over
// without looking for its prompt. echo and printf alone show a secret only
// with a variable or into an encoder.
Q_ALWAYS_INLINE bool readRevealWords(const WordTable& needed, QStringView line, qsizetype offset,
                                     std::vector<Hit>& hits)
{
    hits.clear();
    bool other = false; // a word other than echo and printf
    const char16_t* chars = line.utf16();
    eachRevealWord(needed, chars, line.size(), [&hits, &other, chars, offset](qsizetype run, qsizetype k) {
        hits.push_back({offset + run, offset + k});
        other = other || !textscan::equalsAny(QStringView(chars + run, k - run), {"echo", "printf"});
        return false;
    });
    return other || (!hits.empty() && (textscan::hasChar(line, u'$') || namesEncoder(line)));
}

// Whether the words from `from` to the first operator are at most `most`
// options and paths (no sentence's punctuation or "#").
bool namesPathsOnly(const CommandWords& words, qsizetype from, int most)
{
    int count = 0;
    for (qsizetype k = from; k < words.size() && !words[k].op; ++k) {
        const QStringView w = words[k].text;
        if (++count > most || w.isEmpty())
            return false;
        if (!std::all_of(w.begin(), w.end(), [&](QChar c) { return c.isLetterOrNumber() || textscan::isOneOf(c, "._-/~+@:*$={}[]"); }))
            return false;
        if (w.size() > 1 && textscan::isOneOf(w.back(), ",.:"))
            return false;
    }
    return true;
}

// What a program's name may make its command show: the rows that name
// it, whether it echoes (echo, printf), and whether it shows a file after
// as many arguments as it skips (a viewer none, a filter its pattern).
struct KnownProgram
{
    QLatin1StringView name;
    std::vector<KnownRow> rows;
    bool echoes = false;
    int skippedArguments = -1; // -1: shows no file
};

// The programs the rules name, found by first letter.
class KnownPrograms
{
public:
    static const KnownPrograms& all()
    {
        static const KnownPrograms programs;
        return programs;
    }

    KnownPrograms()
    {
        for (const RevealRow& row : revealRows)
            entry(row.program).rows.emplace_back(row);
        entry("echo").echoes = true;
        entry("printf").echoes = true;
        for (const char* viewer : fileViewers)
            entry(viewer).skippedArguments = 0;
        for (const char* filter : fileFilters)
            entry(filter).skippedArguments = 1;
    }

    const KnownProgram* find(QStringView name) const
    {
        if (name.isEmpty() || name.front().unicode() >= 128)
            return nullptr;
        for (const KnownProgram& known : m_byLetter[name.front().unicode()]) {
            if (equals(name, known.name))
                return &known;
        }
        return nullptr;
    }

private:
    std::array<std::vector<KnownProgram>, 128> m_byLetter;

    KnownProgram& entry(const char* name)
    {
        const QLatin1StringView wanted(name);
        std::vector<KnownProgram>& known = m_byLetter[uchar(name[0]) & 127];
        for (KnownProgram& program : known) {
            if (program.name == wanted)
                return program;
        }
        known.push_back({wanted, {}, false, -1});
        return known.back();
    }
};

// Whether the command holds an option that shows secrets whatever its
// program, as optionGiven() reads each of showSecretOptions, in one pass.
bool showSecretOptionGiven(const CommandWords& words, qsizetype from)
{
    return anyCommandWord(words, from, [](QStringView w) {
        if (w.size() < 3 || w[0] != QChar(u'-') || w[1] != QChar(u'-'))
            return false;
        return std::any_of(std::begin(showSecretOptions), std::end(showSecretOptions),
                           [&](const char* option) { return namesOption(w, QLatin1StringView(option)); });
    });
}

// What the command whose words are `words` (its program first) shows. A
// line without a prompt may be output ("pwgen" in a listing of /usr/bin):
// there only a row with words beyond the program's name counts.
// `known` is what the rules know of its program, or null.
Shown whatCommandShows(const CommandWords& words, const KnownProgram* known, bool behindPrompt)
{
    constexpr qsizetype program = 0;
    if (known) {
        for (const KnownRow& row : known->rows) {
            if ((behindPrompt || row.specific()) && matchesRow(words, program, row))
                return Shown::secret;
        }
        if (known->echoes && echoesSecret(words, program))
            return Shown::secret;
    }
    if (showSecretOptionGiven(words, program + 1))
        return Shown::secret;
    if (!known || known->skippedArguments < 0)
        return Shown::nothing;
    const int skipped = known->skippedArguments;
    // Without a prompt, "more token flags, in addition …" is a sentence: a
    // command line there names a few paths only.
    if (!behindPrompt && !namesPathsOnly(words, program + 1, skipped + 3))
        return Shown::nothing;
    int arguments = 0;
    for (qsizetype k = program + 1; k < words.size() && !words[k].op; ++k) {
        if (!isOption(words[k].text) && arguments++ >= skipped && SecretReveals::namesCredentialFile(words[k].text))
            return Shown::credentialFile;
    }
    return Shown::nothing;
}

} // namespace

// What the commands of a command line show: each command the finder finds
// on it, wherever it stands, judged by its own words.
class LineCommands
{
public:
    explicit LineCommands(QStringView text) : m_text(text), m_finder(text, outputlines::plainWords) {}

    // The commands of `words` from word `from` on.
    Shown shown(const QList<shell_reading::TextWord>& lineWords, int from, bool behindPrompt)
    {
        Shown shown = Shown::nothing;
        // The command before, at each depth, for what it feeds the next.
        struct Last
        {
            const QList<shell_reading::TextWord>* words = nullptr;
            int end = -1;
            bool literal = false; // echo or printf
        };
        Last last[shell_reading::CommandFinder::maxDepth];
        // Only a command that holds a word a reveal is known by can show
        // one, or an encoder what it is fed.
        const auto wanted = [&](const QList<shell_reading::TextWord>& words, int first, int end) {
            // An encoder is fed by the command before it only across a pipe.
            if (first > 0 && isPipe(words[first - 1])
                && CommandLineSecrets::isEncoder(CommandLineSecrets::program(inner(words[first]))))
                return true;
            bool echoes = false;
            // The hits of the line that stand in these words.
            auto hit = std::lower_bound(m_hits.cbegin(), m_hits.cend(), words[first].start,
                                        [](const Hit& h, qsizetype at) { return h.start < at; });
            for (int k = first; k < end; ++k) {
                if (words[k].op || !holdsRevealWord(words[k], hit))
                    continue;
                const QStringView name = CommandLineSecrets::program(inner(words[k]));
                if (!textscan::equalsAny(name, {"echo", "printf"}))
                    return true;
                echoes = true;
            }
            if (!echoes)
                return false;
            // echo and printf show a secret's variable, or feed an encoder.
            for (int k = first; k < end; ++k) {
                if (!words[k].op && textscan::hasChar(raw(words[k]), u'$'))
                    return true;
            }
            return end + 1 < words.size() && isPipe(words[end]) && !words[end + 1].op
                   && CommandLineSecrets::isEncoder(CommandLineSecrets::program(inner(words[end + 1])));
        };
        m_finder.find(lineWords, from, int(lineWords.size()), wanted,
                      [&](const QList<shell_reading::TextWord>& words, const shell_reading::FoundCommand& command,
                          int depth) {
                          const Last before = last[depth];
                          last[depth] = {&words, command.end, false};
                          if (shown == Shown::secret || command.program < 0)
                              return;
                          const QStringView name = shell_reading::programName(raw(words[command.program]), m_storage);
                          if (name.isEmpty())
                              return;
                          const KnownProgram* known = KnownPrograms::all().find(name);
                          last[depth].literal = known && known->echoes;
                          // What an encoder or a hash makes of a literal fed to it.
                          if (before.literal && before.words == &words && before.end == command.first - 1
                              && isPipe(words[before.end]) && CommandLineSecrets::isEncoder(name)) {
                              shown = Shown::secret;
                              return;
                          }
                          shown = std::max(shown, whatCommandShows(commandWords(words, command.program, command.end),
                                                                   known, behindPrompt));
                      });
        if (shown != Shown::secret && from < lineWords.size()
            && m_text.mid(lineWords[from].start, lineWords.back().end - lineWords[from].start).contains(u"base64")) {
            // kubectl get secret … | base64 -d: a decode along the pipeline.
            CommandWords words = commandWords(lineWords, from, int(lineWords.size()));
            words.commandOps = true;
            if (decodesSecret(words))
                shown = Shown::secret;
        }
        return shown;
    }

    // The words of text[from, to), when the line's own words cannot serve.
    QList<shell_reading::TextWord>& wordsOf(qsizetype from, qsizetype to)
    {
        shell_reading::readWords(m_text, from, to, outputlines::plainWords, m_lineWords);
        return m_lineWords;
    }

    // The words a reveal is known by on the command line being read, in
    // the order of the text (readRevealWords).
    std::vector<Hit>& hits() { return m_hits; }

    // Whether a word is an operator that ends a command: | & ; ( ) or a backquote.
    bool endsCommand(const shell_reading::TextWord& w) const { return w.op && shell_reading::endsCommand(raw(w)); }

private:
    QStringView m_text;
    shell_reading::CommandFinder m_finder;
    QList<shell_reading::TextWord> m_lineWords;
    std::vector<Hit> m_hits;
    QString m_storage;

    // words[from, to) as the rules read them.
    CommandWords commandWords(const QList<shell_reading::TextWord>& words, int from, int to) const
    {
        return {words.constData() + from, qsizetype(to - from), m_text.utf16()};
    }
    bool isPipe(const shell_reading::TextWord& w) const { return w.end - w.start == 1 && m_text[w.start] == QChar(u'|'); }


    // The words' places are the text's own.
    QStringView raw(const shell_reading::TextWord& w) const { return QStringView(m_text.utf16() + w.start, w.end - w.start); }
    QStringView inner(const shell_reading::TextWord& w) const
    {
        return QStringView(m_text.utf16() + w.innerStart, w.innerEnd - w.innerStart);
    }

    // Whether a word holds a word a reveal is known by, as
    // holdsRevealWord() reads it: one of the line's hits (readRevealWords)
    // stands in it, `hit` being the first not before it, moved on. A word
    // whose neighbour is a word character (a log prefix glued to it) is
    // read again by its own runs.
    bool holdsRevealWord(const shell_reading::TextWord& w, std::vector<Hit>::const_iterator& hit) const
    {
        while (hit != m_hits.end() && hit->start < w.start)
            ++hit;
        if (hit != m_hits.end() && hit->start < w.end && hit->end <= w.end)
            return true;
        const bool glued = (w.start > 0 && isWordChar(m_text[w.start - 1].unicode()))
                           || (w.end < m_text.size() && isWordChar(m_text[w.end].unicode()));
        return glued && secretreveal::holdsRevealWord(raw(w));
    }
};

namespace {

// The part of a prompt that the next prompt of the same session shows too:
// "user@host:" of "user@host:~/src$", else the prompt as it stands ("$",
// "bash-5.1$"); none for a prompt without a mark (a history number, a
// trace) or a bare "#", which a comment in the output resembles.
QStringView promptKey(QStringView prompt)
{
    // Most prompts end in the blanks before their command, and start at once.
    while (!prompt.isEmpty() && isBlank(prompt.back()))
        prompt.chop(1);
    if (!prompt.isEmpty() && (isBlank(prompt.front()) || prompt.back() == QChar(u'\r')))
        prompt = trimmed(prompt);
    if (prompt.isEmpty() || !ShellPrompts::isMark(prompt.back()) || (prompt.size() == 1 && prompt[0] == QChar(u'#')))
        return {};
    const qsizetype at = textscan::findChar(prompt, u'@');
    if (at > 0) {
        const qsizetype colon = textscan::findChar(prompt, u':', at);
        if (colon > at)
            return prompt.left(colon + 1);
    }
    return prompt;
}

} // namespace
} // namespace secretreveal

bool SecretReveals::namesCredentialFile(QStringView path)
{
    using namespace secretreveal;
    const QStringView base = CommandLineSecrets::program(path);
    if (base.isEmpty() || base.size() > 96)
        return false;
    // The account list and its backup are public; their hashes live in shadow.
    if (base == u"passwd" || base == u"passwd-" || base == u"group")
        return false;
    if (SecretForms::label(base) == SecretForms::Label::strong)
        return true; // .vault-token, rsyncd.secrets, chap-secrets, credentials, .pgpass
    // A data file named after a secret: db-password.txt, api_token.json.
    static constexpr std::array<const char*, 14> dataExtensions{"txt", "conf", "cfg", "ini", "json", "yaml", "yml",
                                                                "env", "properties", "list", "dat", "csv", "key", "asc"};
    const qsizetype dot = base.lastIndexOf(QChar(u'.'));
    if (dot <= 0)
        return false;
    const QStringView extension = base.mid(dot + 1);
    for (const char* data : dataExtensions) {
        if (extension.compare(QLatin1StringView(data), Qt::CaseInsensitive) == 0)
            return SecretForms::label(base.left(dot)) == SecretForms::Label::strong;
    }
    return false;
}

namespace secretreveal {

// The reading along the lines: a line that runs a command that shows a
// secret, then its output up to the next prompt.
class Reader
{
public:
    Reader(QStringView text, outputlines::LineNotes& notes) : t(text), notes(notes), commands(text), needed(revealWords()) {}

    void readLine(int i)
    {
        if (shown != Shown::nothing && outputLine(i))
            return;
        // A line is turned away by the words it holds before its prompt
        // and its commands are read, which would cost more.
        const qsizetype from = readFrom(i);
        const qsizetype end = notes.lines()[size_t(i)].end;
        const QStringView command(t.utf16() + from, std::min(end - from, longestCommandLine));
        if (holdsWordRun(command) || end - from > longestCommandLine)
            wordLine(i, command);
    }

    // What was found, in the order of the text, once every line was read.
    QList<SecretForms::Span>& finish()
    {
        spans = QList<SecretForms::Span>(found.begin(), found.end());
        return spans;
    }

private:
    QStringView t;
    outputlines::LineNotes& notes;
    LineCommands commands;
    const WordTable& needed; // revealWords()
    std::vector<SecretForms::Span> found;
    QList<SecretForms::Span> spans;
    // What the command whose output is being read shows, and the part of
    // its prompt that the session's next prompt shows too.
    Shown shown = Shown::nothing;
    QStringView key;
    // The line where the last output ended, and where its command starts:
    // its prompt was read there already.
    int promptLine = -1;
    qsizetype promptCommand = -1;

    // A command line is read as far as anyone types one, from where it
    // starts: a longer line (a minified script, a dump) is read that far,
    // so that its cost does not grow with it.
    static constexpr qsizetype longestCommandLine = 4096;

    // Where line i is read as a command line from: where its command
    // starts behind a prompt that output ran into (read there already), else
    // the line's start.
    qsizetype readFrom(int i) const
    {
        return i == promptLine ? notes.lines()[size_t(i)].start + promptCommand : notes.wholeStart(i);
    }

    // Where the prompt's key next stands in an output line from `from` on,
    // or -1. Most output lines are short, where a plain loop beats the
    // cost of calling a search; a long one is left to the vectorised one.
    qsizetype findKey(QStringView output, qsizetype from) const
    {
        if (output.size() - from > 64)
            return output.indexOf(key, from);
        const char16_t* chars = output.utf16();
        const char16_t* wanted = key.utf16();
        for (qsizetype k = from; k + key.size() <= output.size(); ++k) {
            if (chars[k] != wanted[0])
                continue;
            qsizetype n = 1;
            while (n < key.size() && chars[k + n] == wanted[n])
                ++n;
            if (n == key.size())
                return k;
        }
        return -1;
    }

    void add(QStringView content)
    {
        const qsizetype from = content.data() - t.data();
        found.push_back({from, from + content.size()});
    }

    // A line of the output; false when it starts the next command instead,
    // which is then read as a command line.
    bool outputLine(int i)
    {
        const QStringView output = notes.message(i);
        // Whether the line starts the next command. The prompt is kept
        // for reading the line as a command.
        const ShellPrompts::Prompt& prompt = notes.prompt(i);
        // Output without a final line break runs into the next prompt
        // ("hunter2user@host:~$ "): what stands before the prompt is output.
        qsizetype glued = key.isEmpty() ? -1 : findKey(output, 0);
        while (glued > 0 && ShellPrompts::of(output.mid(glued)).command < 0)
            glued = findKey(output, glued + 1);
        if (glued > 0) {
            const QStringView content = trimmed(output.left(glued));
            if (!content.isEmpty())
                add(content);
            promptLine = i;
            promptCommand = glued + ShellPrompts::of(output.mid(glued)).command;
            shown = Shown::nothing;
            return false;
        }
        if (ShellPrompts::startsCommand(output, prompt)) {
            promptLine = i;
            promptCommand = prompt.command;
            shown = Shown::nothing;
            return false;
        }
        const QStringView content = trimmed(output);
        if (!content.isEmpty() && !(shown == Shown::credentialFile && content.startsWith(QChar(u'#'))))
            add(content);
        return true;
    }

    // Line i, whose `command` (readFrom() on, as far as anyone types a
    // command line) holds a run of word characters, or that runs on past it.
    Q_NEVER_INLINE void wordLine(int i, QStringView command)
    {
        const qsizetype from = command.data() - t.data();
        const bool longer = notes.lines()[size_t(i)].end - from > command.size();
        const bool holds = readRevealWords(needed, command, from, commands.hits());
        if (holds || longer)
            commandLine(i, from, command.size(), holds);
    }

    // Line i read as a command line from `readStart` (readFrom()) on, as
    // far as anyone types one (`size` characters; `holds`: they hold a
    // word a reveal is known by, noted in the hits). A longer line, output
    // that a command line follows, has its end read so far too: from the
    // first command that starts there.
    Q_NEVER_INLINE void commandLine(int i, qsizetype readStart, qsizetype size, bool holds)
    {
        const qsizetype lineStart = notes.wholeStart(i);
        const qsizetype end = notes.lines()[size_t(i)].end;
        // A log line is read from its message on.
        const qsizetype message = notes.lines()[size_t(i)].start - lineStart;
        const QStringView line = notes.message(i);
        // Where the line's command starts: after its prompt, else after its blanks.
        qsizetype at = i == promptLine ? promptCommand : notes.prompt(i).command;
        bool behindPrompt = at >= 0;
        if (at < 0) {
            at = 0;
            while (at < line.size() && isBlank(line[at]))
                ++at;
            // A trace of set -x ("+ cmd", "++ cmd") shows a command that ran.
            qsizetype pluses = at;
            while (pluses < line.size() && line[pluses] == QChar(u'+'))
                ++pluses;
            if (pluses > at && pluses < line.size() && isBlank(line[pluses])) {
                behindPrompt = true;
                at = pluses;
            }
        }
        const qsizetype from = lineStart + message + at;
        const qsizetype to = readStart + size;
        Shown found = Shown::nothing;
        if (holds && from < to) {
            // The line's own words serve from the command on, unless the
            // line is read only so far or a word runs across the command's
            // start.
            const int first = to == end ? notes.firstWordFrom(i, from) : -1;
            found = first >= 0 ? commands.shown(notes.words(i), first, behindPrompt)
                               : commands.shown(commands.wordsOf(from, to), 0, behindPrompt);
        }
        if (found != Shown::secret && to < end)
            found = std::max(found, endShows(i, std::max(to, end - longestCommandLine), behindPrompt));
        if (found == Shown::nothing)
            return;
        shown = found;
        // The prompt this session shows, to know it where output runs into it.
        key = behindPrompt ? promptKey(line.first(at)) : QStringView();
    }

    // What the commands of line i show that start in its end, from `start`
    // on: the line's own words, from the first that starts a command (after
    // an operator that ends one), are what a reading of the whole line gives.
    Shown endShows(int i, qsizetype start, bool behindPrompt)
    {
        const QStringView end(t.utf16() + start, notes.lines()[size_t(i)].end - start);
        if (!holdsWordRun(end) || !readRevealWords(needed, end, start, commands.hits()))
            return Shown::nothing;
        const QList<shell_reading::TextWord>& words = notes.words(i);
        int k = notes.firstWordAt(i, start);
        while (k < words.size() && k > 0 && !commands.endsCommand(words[k - 1]))
            ++k;
        return k < words.size() ? commands.shown(words, k, behindPrompt) : Shown::nothing;
    }
};

} // namespace secretreveal

SecretReveals::SecretReveals(QStringView text, outputlines::LineNotes& notes)
    : m_reader(std::make_unique<secretreveal::Reader>(text, notes))
{
}

SecretReveals::~SecretReveals() = default;

void SecretReveals::readLine(int i)
{
    m_reader->readLine(i);
}

QList<SecretForms::Span>& SecretReveals::finish()
{
    return m_reader->finish();
}
