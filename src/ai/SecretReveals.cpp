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

struct Word
{
    QStringView text; // without its quotes
    bool op = false;  // an operator: |, ||, &&, ;, &, ( ), or a redirection < >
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

bool equals(QStringView word, const char* value) { return word == QLatin1StringView(value); }

bool optionGiven(const QList<Word>& words, qsizetype from, const char* option)
{
    const QLatin1StringView wanted(option);
    for (qsizetype k = from; k < words.size(); ++k) {
        const QStringView w = words[k].text;
        // A redirection belongs to the command: its file is one of its words
        // (tr -dc A-Z </dev/urandom).
        if (words[k].op) {
            if (w.isEmpty() || (w.front() != QChar(u'<') && w.front() != QChar(u'>')))
                break;
            continue;
        }
        if (wanted.startsWith(QLatin1Char('-'))) {
            if (w == wanted || (w.startsWith(wanted) && w.size() > wanted.size() && w[wanted.size()] == QChar(u'='))
                || (wanted.size() == 2 && !w.startsWith(u"--") && isOption(w) && w.contains(wanted[1])))
                return true;
        } else if (w.contains(wanted)) {
            return true;
        }
    }
    return false;
}

// Whether the subcommand's words follow the program in this order.
bool subcommandGiven(const QList<Word>& words, qsizetype from, const char* subcommand)
{
    const QLatin1StringView wanted(subcommand);
    qsizetype next = 0; // where the next word wanted starts in `wanted`
    for (qsizetype k = from; k < words.size() && !words[k].op && next < wanted.size() && k < from + 12; ++k) {
        qsizetype end = next;
        while (end < wanted.size() && wanted[end] != QLatin1Char(' '))
            ++end;
        if (words[k].text == wanted.mid(next, end - next))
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

bool secretArgumentGiven(const QList<Word>& words, qsizetype from)
{
    for (qsizetype k = from; k < words.size() && !words[k].op; ++k) {
        if (!isOption(words[k].text) && namesSecret(words[k].text))
            return true;
    }
    return false;
}

bool matchesRow(const QList<Word>& words, qsizetype program, const RevealRow& row)
{
    return (!*row.subcommand || subcommandGiven(words, program + 1, row.subcommand))
           && (!*row.option || optionGiven(words, program + 1, row.option))
           && (!row.secretArgument || secretArgumentGiven(words, program + 1));
}

// echo "$DB_PASSWORD", printf '%s' $API_TOKEN: a variable named after a secret.
bool echoesSecret(const QList<Word>& words, qsizetype program)
{
    for (qsizetype k = program + 1; k < words.size() && !words[k].op; ++k) {
        if (words[k].text.startsWith(QChar(u'$')) && namesSecret(words[k].text))
            return true;
    }
    return false;
}

// kubectl get secret … | base64 -d, jq -r .data.password | base64 --decode.
bool decodesSecret(const QList<Word>& words)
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

// A fixed set of words, asked of every line: kept by first letter with
// the lengths the words of each letter have, so that most words are
// turned away at once.
class WordTable
{
public:
    template<typename Words>
    explicit WordTable(const Words& words)
    {
        for (const char* word : words) {
            const uchar letter = uchar(word[0]) & 127;
            m_byLetter[letter].emplace_back(word);
            m_lengths[letter] |= quint64(1) << std::min<size_t>(std::strlen(word), 63);
        }
    }

    bool contains(QStringView word) const
    {
        if (word.isEmpty() || word.front().unicode() >= 128
            || !(m_lengths[word.front().unicode()] >> std::min<qsizetype>(word.size(), 63) & 1))
            return false;
        for (const QLatin1StringView known : m_byLetter[word.front().unicode()]) {
            if (known.size() != word.size())
                continue;
            qsizetype k = 1;
            while (k < word.size() && word[k].unicode() == char16_t(known[k].unicode()))
                ++k;
            if (k == word.size())
                return true;
        }
        return false;
    }

private:
    std::array<std::vector<QLatin1StringView>, 128> m_byLetter;
    std::array<quint64, 128> m_lengths{};
};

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

// Whether a line holds a word some command that shows a secret needs.
// Every such command holds a word it is known by: its program's name (a
// row's, a file viewer's or filter's, echo's or printf's), a show-secrets
// option, or base64 for a decode. A command's word starts after a blank, a
// prompt, an operator, a quote or a path's '/', and ends before a blank,
// an operator, a quote or an option's '='; neither side is a character of
// such a word. So a line in which no run of those characters is a known
// word shows nothing, and is passed over without looking for its prompt.
bool holdsRevealWord(QStringView line, bool* echoOnly = nullptr)
{
    static const WordTable needed = [] {
        std::vector<const char*> words = programNames();
        words.insert(words.end(), std::begin(showSecretOptions), std::end(showSecretOptions));
        words.push_back("base64");
        return WordTable(words);
    }();
    // echo and printf alone show a secret only with a variable or into an
    // encoder: told apart from the rest.
    bool echo = false;
    const auto found = [&](QStringView word) {
        if (!needed.contains(word))
            return false;
        if (echoOnly && textscan::equalsAny(word, {"echo", "printf"})) {
            echo = true;
            return false;
        }
        return true;
    };
    // Read through the view's own pointer: every index below is in range.
    const char16_t* chars = line.utf16();
    qsizetype run = 0; // where the run of word characters started
    for (qsizetype k = 0; k < line.size(); ++k) {
        if (isWordChar(chars[k]))
            continue;
        if (k - run >= 2 && found(line.mid(run, k - run)))
            return true;
        run = k + 1;
    }
    if (line.size() - run >= 2 && found(line.mid(run)))
        return true;
    if (echoOnly)
        *echoOnly = echo;
    return echo && (textscan::hasChar(line, u'$') || namesEncoder(line));
}

// Whether the words from `from` to the first operator are at most `most`
// options and paths (no sentence's punctuation or "#").
bool namesPathsOnly(const QList<Word>& words, qsizetype from, int most)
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

// What the command whose words are `words` (its program first) shows. A
// line without a prompt may be output ("pwgen" in a listing of /usr/bin):
// there only a row with words beyond the program's name counts.
Shown whatCommandShows(const QList<Word>& words, QStringView name, bool behindPrompt)
{
    constexpr qsizetype program = 0;
    if (name.isEmpty())
        return Shown::nothing;
    for (const RevealRow& row : revealRows) {
        if (QChar(QLatin1Char(row.program[0])) != name.front())
            continue;
        const bool specific = *row.subcommand || *row.option || row.secretArgument;
        if (equals(name, row.program) && (specific || behindPrompt) && matchesRow(words, program, row))
            return Shown::secret;
    }
    if ((equals(name, "echo") || equals(name, "printf")) && echoesSecret(words, program))
        return Shown::secret;
    for (const char* option : showSecretOptions) {
        if (optionGiven(words, program + 1, option))
            return Shown::secret;
    }
    const auto showsFile = [&](const auto& programs, int skipped) {
        for (const char* shower : programs) {
            if (!equals(name, shower))
                continue;
            // Without a prompt, "more token flags, in addition …" is a
            // sentence: a command line there names a few paths only.
            if (!behindPrompt && !namesPathsOnly(words, program + 1, skipped + 3))
                return false;
            int arguments = 0;
            for (qsizetype k = program + 1; k < words.size() && !words[k].op; ++k) {
                if (!isOption(words[k].text) && arguments++ >= skipped
                    && SecretReveals::namesCredentialFile(words[k].text))
                    return true;
            }
        }
        return false;
    };
    if (showsFile(fileViewers, 0) || showsFile(fileFilters, 1))
        return Shown::credentialFile;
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
            if (CommandLineSecrets::isEncoder(CommandLineSecrets::program(inner(words[first]))))
                return true;
            // echo and printf show a secret's variable, or feed an encoder.
            bool variable = false;
            for (int k = first; k < end && !variable; ++k)
                variable = !words[k].op && textscan::hasChar(raw(words[k]), u'$');
            const bool feedsEncoder = end + 1 < words.size() && raw(words[end]) == u"|" && !words[end + 1].op
                                      && CommandLineSecrets::isEncoder(CommandLineSecrets::program(inner(words[end + 1])));
            for (int k = first; k < end; ++k) {
                if (words[k].op || !holdsRevealWord(raw(words[k])))
                    continue;
                const QStringView name = CommandLineSecrets::program(inner(words[k]));
                if (variable || feedsEncoder || !(equals(name, "echo") || equals(name, "printf")))
                    return true;
            }
            return false;
        };
        m_finder.find(lineWords, from, int(lineWords.size()), wanted,
                      [&](const QList<shell_reading::TextWord>& words, const shell_reading::FoundCommand& command,
                          int depth) {
                          const Last before = last[depth];
                          last[depth] = {&words, command.end, false};
                          if (shown == Shown::secret || command.program < 0)
                              return;
                          const QStringView name = shell_reading::programName(raw(words[command.program]), m_storage);
                          last[depth].literal = equals(name, "echo") || equals(name, "printf");
                          // What an encoder or a hash makes of a literal fed to it.
                          if (before.literal && before.words == &words && before.end == command.first - 1
                              && raw(words[before.end]) == u"|" && CommandLineSecrets::isEncoder(name)) {
                              shown = Shown::secret;
                              return;
                          }
                          m_words.clear();
                          for (int k = command.program; k < command.end; ++k)
                              m_words.append({inner(words[k]), words[k].op});
                          shown = std::max(shown, whatCommandShows(m_words, name, behindPrompt));
                      });
        if (shown != Shown::secret && from < lineWords.size()
            && m_text.mid(lineWords[from].start, lineWords.back().end - lineWords[from].start).contains(u"base64")) {
            // kubectl get secret … | base64 -d: a decode along the pipeline.
            m_words.clear();
            for (int k = from; k < lineWords.size(); ++k)
                m_words.append({inner(lineWords[k]), lineWords[k].op && endsCommandWord(raw(lineWords[k]))});
            if (decodesSecret(m_words))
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

private:
    QStringView m_text;
    shell_reading::CommandFinder m_finder;
    QList<shell_reading::TextWord> m_lineWords;
    QList<Word> m_words;
    QString m_storage;

    QStringView raw(const shell_reading::TextWord& w) const { return m_text.mid(w.start, w.end - w.start); }
    QStringView inner(const shell_reading::TextWord& w) const
    {
        return m_text.mid(w.innerStart, w.innerEnd - w.innerStart);
    }
    static bool endsCommandWord(QStringView op) { return shell_reading::endsCommand(op); }
};

namespace {

// The part of a prompt that the next prompt of the same session shows too:
// "user@host:" of "user@host:~/src$", else the prompt as it stands ("$",
// "bash-5.1$"); none for a prompt without a mark (a history number, a
// trace) or a bare "#", which a comment in the output resembles.
QStringView promptKey(QStringView prompt)
{
    prompt = trimmed(prompt);
    if (prompt.isEmpty() || !ShellPrompts::isMark(prompt.back()) || prompt == u"#")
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
    Reader(QStringView text, outputlines::LineNotes& notes) : t(text), notes(notes), commands(text) {}

    void readLine(int i)
    {
        if (shown != Shown::nothing && outputLine(i))
            return;
        const qsizetype from = readFrom(i);
        if (holdsWordRun(from, notes.lines()[size_t(i)].end))
            commandLine(i, from);
    }

    QList<SecretForms::Span> spans;

private:
    QStringView t;
    outputlines::LineNotes& notes;
    LineCommands commands;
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

    // Whether the line from `start` on holds two word characters side by side, as every word
    // a reveal is known by does (holdsRevealWord): a line without is turned
    // away at once.
    bool holdsWordRun(qsizetype start, qsizetype lineEnd) const
    {
        const qsizetype end = std::min(lineEnd, start + longestCommandLine);
        const char16_t* chars = t.utf16();
        bool before = false;
        for (qsizetype k = start; k < end; ++k) {
            const bool word = isWordChar(chars[k]);
            if (word && before)
                return true;
            before = word;
        }
        return false;
    }

    void add(QStringView content)
    {
        const qsizetype from = content.data() - t.data();
        spans.append({from, from + content.size()});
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
        qsizetype glued = key.isEmpty() ? -1 : output.indexOf(key);
        while (glued > 0 && ShellPrompts::of(output.mid(glued)).command < 0)
            glued = output.indexOf(key, glued + 1);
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

    // Line i read as a command line from `readStart` (readFrom()) on, as
    // far as anyone types one.
    void commandLine(int i, qsizetype readStart)
    {
        const qsizetype lineStart = notes.wholeStart(i);
        const qsizetype end = notes.lines()[size_t(i)].end;
        // A line is turned away by the words it holds before its prompt
        // and its commands are read, which would cost more.
        const QStringView command = t.mid(readStart, std::min(end - readStart, longestCommandLine));
        bool echoOnly = false;
        if (!holdsRevealWord(command, &echoOnly))
            return;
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
        const qsizetype to = readStart + command.size();
        if (from >= to)
            return;
        // The line's own words serve from the command on, unless the line
        // is read only so far or a word runs across the command's start.
        const int first = to == end ? notes.firstWordFrom(i, from) : -1;
        const Shown found = first >= 0 ? commands.shown(notes.words(i), first, behindPrompt)
                                       : commands.shown(commands.wordsOf(from, to), 0, behindPrompt);
        if (found == Shown::nothing)
            return;
        shown = found;
        // The prompt this session shows, to know it where output runs into it.
        key = behindPrompt ? promptKey(line.left(at)) : QStringView();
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
    return m_reader->spans;
}
