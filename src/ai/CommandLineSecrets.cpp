#include "ai/CommandLineSecrets.h"

#include "ai/ShellPrograms.h"
#include "ai/ShellPrompts.h"
#include "ai/TextScan.h"


#include <algorithm>
#include <array>
#include <initializer_list>
#include <span>
#include <vector>

namespace cmdsecrets {
namespace {

using Word = CommandLineSecrets::Word;

using textscan::isDigit;
using textscan::isLower;
using textscan::isQuote;

// The characters that part the names of programs in a line for the quick
// look of namesKnownProgram: blanks, the shell's operators, a backquote and
// quotes. Words themselves are read by the shell grammar (ShellSyntax).
constexpr std::array<bool, 128> namesApart = [] {
    std::array<bool, 128> table{};
    for (const char c : {' ', '\t', '\r', '|', '&', ';', '(', ')', '<', '>', '`', '"', '\''})
        table[size_t(c)] = true;
    return table;
}();

bool partsNames(QChar c) { return c.unicode() < 128 && namesApart[c.unicode()]; }

// Whether `named` holds for the program a run of the line's characters
// names: the run after its last "/" and a leading backslash (\mysql).
template <typename Named>
bool anyProgramRun(QStringView line, const Named& named)
{
    // Read through the view's own pointer: every index below is in range.
    const char16_t* chars = line.utf16();
    const qsizetype n = line.size();
    qsizetype k = 0;
    while (k < n) {
        while (k < n && partsNames(QChar(chars[k])))
            ++k;
        qsizetype name = k;
        if (k < n && chars[k] == u'\\')
            name = ++k;
        // The run's characters: one look at each for the end of the run
        // or a slash.
        static constexpr std::array<bool, 128> stops = [] {
            std::array<bool, 128> table = namesApart;
            table[size_t('/')] = true;
            return table;
        }();
        for (; k < n; ++k) {
            const char16_t c = chars[k];
            if (c < 128 && stops[c]) {
                if (c != u'/')
                    break;
                name = k + 1;
            }
        }
        if (k > name && named(QStringView(chars + name, k - name)))
            return true;
        ++k; // the character that ended the run parts names
    }
    return false;
}

// `word` is the literal `text`: the size first, the characters in line.
template <size_t Size>
bool is(QStringView word, const char16_t (&text)[Size])
{
    return word.size() == qsizetype(Size - 1) && std::equal(text, text + Size - 1, word.utf16());
}

template <size_t Size>
bool startsWith(QStringView word, const char16_t (&text)[Size])
{
    return word.size() >= qsizetype(Size - 1) && std::equal(text, text + Size - 1, word.utf16());
}

using textscan::findLastChar;
using textscan::hasChar;
using textscan::equalsAny;

// ---- the tables ------------------------------------------------------------------

// Tools that take a password in an option of their own.
struct ToolOption
{
    std::initializer_list<const char*> programs;
    const char* subcommand; // must follow the program, or null
    const char* letters;    // short options that take a password
    bool separate;          // also as the next word, not only attached
    char userSeparator;     // the value is user<separator>password and the user stays, or 0
    std::initializer_list<const char*> longOptions = {}; // long options that take the same value
};

std::span<const ToolOption> toolOptionTable()
{
    static const ToolOption table[] = {
        {{"mysql", "mysqldump", "mysqladmin", "mysqlimport", "mysqlcheck", "mysqlshow", "mysqlpump",
          "mysqlslap", "mariadb", "mariadb-dump", "mariadb-admin", "mariadb-import", "mariadb-check",
          "mariadb-show", "mysqlsh"},
         nullptr, "p", false, 0},
        {{"sshpass"}, nullptr, "p", true, 0},
        {{"docker", "podman", "buildah", "skopeo", "nerdctl", "helm", "oras", "crane", "regctl"}, "login", "p", true, 0},
        {{"redis-cli", "keydb-cli", "valkey-cli"}, nullptr, "a", true, 0},
        {{"ldapsearch", "ldapadd", "ldapmodify", "ldapdelete", "ldapwhoami", "ldapcompare", "ldapmodrdn",
          "ldapexop", "ldapurl"},
         nullptr, "w", true, 0},
        {{"ldappasswd"}, nullptr, "wsa", true, 0},
        {{"zip", "zipcloak", "unzip", "funzip"}, nullptr, "P", true, 0},
        {{"7z", "7za", "7zr", "7zz", "rar", "unrar"}, nullptr, "p", false, 0},
        {{"rdesktop"}, nullptr, "p", true, 0},
        {{"snmpwalk", "snmpget", "snmpset", "snmpbulkwalk", "snmpbulkget", "snmpgetnext", "snmptrap",
          "snmptable", "snmpstatus", "snmpdf", "snmpinform", "snmpdelta", "snmpnetstat", "snmptest",
          "snmpusm", "snmpvacm"},
         nullptr, "AXc", true, 0},
        {{"ipmitool", "sqlcmd", "bcp", "osql", "mosquitto_pub", "mosquitto_sub", "mosquitto_rr", "zabbix_get"},
         nullptr, "P", true, 0},
        {{"mongo", "mongosh", "mongodump", "mongorestore", "mongoexport", "mongoimport", "mongostat",
          "mongotop", "mongofiles", "cqlsh", "useradd", "usermod", "smbmap", "crackmapexec", "nxc",
          "netexec", "hydra", "evil-winrm", "medusa", "rpcclient", "ncrack", "psexec.py", "wmiexec.py",
          "influx", "rabbitmqadmin", "pure-pw", "nmcli", "twine", "ncftp", "ncftpget", "ncftpput"},
         nullptr, "p", true, 0},
        {{"openssl"}, nullptr, "k", true, 0},
        {{"ssh-keygen"}, nullptr, "PN", true, 0},
        {{"curl"}, nullptr, "uU", true, ':', {"user", "proxy-user"}},
        {{"wget"}, nullptr, "uU", true, ':'},
        {{"http", "https", "xh", "xhs"}, nullptr, "a", true, ':'},
        {{"lftp"}, nullptr, "u", true, ','},
        {{"doctl"}, nullptr, "t", true, 0},
    };
    return table;
}

// Tools whose argument in a given slot is a password or a key. The
// arguments are the words after the program that are no options.
struct Slots
{
    enum Form { whole, afterSlash, bareToken, afterColon };
    std::initializer_list<const char*> programs;
    std::initializer_list<const char*> leading; // the first arguments, as they must read
    std::initializer_list<int> secretSlots;     // the arguments that are secret
    // Found among any words (a name no sentence uses), or only where a
    // command starts (a common word: net, mc, connect).
    bool anywhere;
    char needsOption = 0; // a short option letter the slots need (htpasswd -b), or 0
    char noFileOption = 0; // a letter that drops one argument before the slots (htpasswd -n), or 0
    // whole: the argument; afterSlash: the first argument user/password[@db]
    // loses what stands between its first "/" and its last "@"; bareToken:
    // the argument when it holds only a token's letters, digits, ".", "_"
    // and "-" (vault login -method=… takes name=value pairs instead);
    // afterColon: the first argument [domain/]user:password@host loses what
    // stands between its first ":" and its last "@".
    Form form = whole;
    const char* valueLetters = ""; // short options whose value is the next word (mkpasswd -m method)
};

std::span<const Slots> slotTable()
{
    static const Slots table[] = {
        {{"rabbitmqctl"}, {"add_user"}, {2}, true},
        {{"rabbitmqctl"}, {"change_password"}, {2}, true},
        {{"rabbitmqctl"}, {"authenticate_user"}, {2}, true},
        {{"mc"}, {"alias", "set"}, {4, 5}, true},
        {{"mc"}, {"config", "host", "add"}, {5, 6}, true},
        {{"wpa_passphrase"}, {}, {1}, true},
        {{"net"}, {"user"}, {2}, true},
        {{"htpasswd"}, {}, {2}, true, 'b', 'n'},
        {{"vault"}, {"login"}, {1}, true, 0, 0, Slots::bareToken},
        {{"ipmitool"}, {"user", "set", "password"}, {4}, true},
        {{"mkpasswd"}, {}, {0}, true, 0, 0, Slots::whole, "mSRP"},
        {{"ConvertTo-SecureString", "convertto-securestring"}, {}, {0}, true},
        {{"psexec.py", "wmiexec.py", "smbexec.py", "atexec.py", "dcomexec.py", "secretsdump.py", "smbclient.py",
          "mssqlclient.py", "lookupsid.py", "GetUserSPNs.py", "GetNPUsers.py", "impacket-psexec", "impacket-wmiexec",
          "impacket-smbexec", "impacket-atexec", "impacket-dcomexec", "impacket-secretsdump", "impacket-smbclient",
          "impacket-mssqlclient", "impacket-lookupsid", "impacket-GetUserSPNs", "impacket-GetNPUsers"},
         {}, {}, true, 0, 0, Slots::afterColon},
        {{"sqlplus", "expdp", "impdp", "sqlldr", "rman", "dgmgrl"}, {}, {}, true, 0, 0, Slots::afterSlash},
        {{"sql", "exp", "imp", "connect", "conn", "CONNECT", "CONN"}, {}, {}, false, 0, 0, Slots::afterSlash},
    };
    return table;
}

// Programs that read a password on their standard input, and words other
// rules of the scan need to see on a line.
constexpr std::initializer_list<const char*> otherNames = {
    "login", "sudo", "doas", "chpasswd", "chgpasswd", "kinit", "wpa_passphrase", "vncpasswd", "passwd",
    "smbpasswd", "htpasswd", "mkpasswd", "cryptsetup", "IDENTIFIED", "identified"};

// Database clients, whose quoted arguments are statements of their own
// language (psql -c, mysql -e, sqlite3 DB 'stmt', mongosh --eval): read as
// that text, as an interpreter's code is (ShellPrograms knows those).
constexpr std::initializer_list<const char*> statementReaders = {
    "psql", "mysql", "mariadb", "sqlite3", "mongosh", "mongo", "redis-cli", "valkey-cli", "keydb-cli", "cqlsh",
    "sqlcmd", "clickhouse-client", "clickhouse", "duckdb", "influx", "cockroach", "snowsql", "trino", "vsql",
    "isql", "db2", "mysqlsh"};

// Programs that turn what they read into another form of it (an encoding,
// a hash): a literal fed to them is as secret as the literal, and so is
// what they print.
constexpr std::initializer_list<const char*> encoders = {
    "base64", "base32", "basenc", "xxd", "od", "hexdump", "md5sum", "sha1sum", "sha224sum", "sha256sum",
    "sha384sum", "sha512sum", "b2sum", "shasum"};

// The programs of the tables by name, kept by first letter: a word no row
// names (the usual case) is turned away by its length and first letter, any
// other compared with the names of its letter alone.
struct Program
{
    QLatin1StringView name;
    int toolRow = -1;
    QList<int> slotRows;
    bool readsStatements = false;
    bool encodes = false;
};

class Programs
{
public:
    Programs()
    {
        Q_ASSERT(toolOptionTable().size() <= 64); // a row is a bit of a segment's mask
        for (qsizetype row = 0; row < qsizetype(toolOptionTable().size()); ++row) {
            for (const char* name : toolOptionTable()[size_t(row)].programs)
                entry(name).toolRow = int(row);
        }
        for (qsizetype row = 0; row < qsizetype(slotTable().size()); ++row) {
            for (const char* name : slotTable()[size_t(row)].programs)
                entry(name).slotRows.append(int(row));
        }
        for (const char* name : otherNames)
            entry(name);
        for (const char* name : statementReaders)
            entry(name).readsStatements = true;
        for (const char* name : encoders)
            entry(name).encodes = true;
        index();
    }

    // Names alone, found in the same way.
    explicit Programs(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            entry(name);
        index();
    }

    const Program* find(QStringView word) const
    {
        const qsizetype size = word.size();
        if (size == 0 || size >= 64)
            return nullptr;
        const char16_t* chars = word.utf16();
        const char16_t first = chars[0];
        if (first >= 128 || !(m_lengths[first] >> size & 1))
            return nullptr;
        // The names of the word's first letter and length: the rest of
        // each compared.
        const std::vector<Program>& letter = m_byLetter[first];
        for (qsizetype i = m_lengthStart[first][size_t(size)]; i < m_lengthStart[first][size_t(size) + 1]; ++i) {
            const Program& program = letter[size_t(i)];
            const char* name = program.name.data();
            qsizetype k = 1;
            while (k < size && chars[k] == char16_t(uchar(name[k])))
                ++k;
            if (k == size)
                return &program;
        }
        return nullptr;
    }

private:
    std::array<std::vector<Program>, 128> m_byLetter;
    std::array<quint64, 128> m_lengths{}; // by first letter, a bit for each length its names have
    // By first letter, where the names of each length start in its list
    // (kept shortest first); the entry past a length is where they end.
    std::array<std::array<quint8, 65>, 128> m_lengthStart{};

    void index()
    {
        for (size_t first = 0; first < m_byLetter.size(); ++first) {
            std::vector<Program>& letter = m_byLetter[first];
            Q_ASSERT(letter.size() < 256);
            std::stable_sort(letter.begin(), letter.end(),
                             [](const Program& a, const Program& b) { return a.name.size() < b.name.size(); });
            size_t i = 0;
            for (qsizetype length = 0; length <= 64; ++length) {
                while (i < letter.size() && letter[i].name.size() < length)
                    ++i;
                m_lengthStart[first][size_t(length)] = quint8(i);
            }
        }
    }

    Program& entry(const char* name)
    {
        const QLatin1StringView text(name);
        m_lengths[size_t(uchar(name[0]))] |= quint64(1) << text.size();
        std::vector<Program>& letter = m_byLetter[size_t(uchar(name[0]))];
        for (Program& program : letter) {
            if (program.name == text)
                return program;
        }
        letter.push_back({text, -1, {}});
        return letter.back();
    }
};

// Made once, as the program starts: every command of every line asks it.
const Programs allPrograms;

const Programs& programs()
{
    return allPrograms;
}

// Words a command's program comes after: sudo and doas (whose options may
// take a value), runners of a command, and the reserved words a command
// follows.
// ---- where a command starts ---------------------------------------------------

// A word that ends what stands before a command on a line: a prompt of any
// shape ("$", "user@host:~$", "[me@box dir]#", "%", ">", "❯"), a history
// number, a trace's "+", a process table's time column ("0:00", "00:01:02")
// or a crontab's time field ("*/5", "1-5", "@reboot").
bool endsPrefix(QStringView w)
{
    if (w.isEmpty())
        return false;
    if (ShellPrompts::endsPromptWord(w))
        return true;
    const char16_t last = w.back().unicode();
    if (last == u'+')
        return std::all_of(w.begin(), w.end(), [](QChar c) { return c == QChar(u'+'); });
    if (w.front() == QChar(u'@'))
        return w.size() > 1 && std::all_of(w.begin() + 1, w.end(), isLower);
    // Digits with : - / , * between them, ending in a digit or "*":
    // numbers, times, cron fields.
    if (!(isDigit(QChar(last)) || last == u'*') || w.front() == QChar(u'-'))
        return false;
    return std::all_of(w.begin(), w.end(), [](QChar c) { return isDigit(c) || textscan::isOneOf(c, "*:-/,"); });
}

// A line's words as every rule reads them (outputlines::plainWords); a
// quoted value of other text (JSON, a configuration line) is read so too.
constexpr const shell_reading::TerminalText& plainReading = outputlines::plainWords;

// What one look at a line's characters tells: whether it holds a quote,
// "echo" or "printf" (a line without any hands no text on), and whether the
// shell reads it otherwise than plain strings do: where it holds $'…' or,
// with a double quote, a substitution or a backquote.
struct LineLook
{
    bool mayHandText = false;
    bool readsOtherwiseAsBash = false;
};

LineLook lookAt(QStringView line)
{
    // The characters either answer starts at; any other is passed over at
    // one look.
    static constexpr std::array<bool, 128> marks = [] {
        std::array<bool, 128> table{};
        for (const char c : {'\'', '"', '`', '$', 'e', 'p'})
            table[size_t(c)] = true;
        return table;
    }();
    const char16_t* chars = line.utf16();
    const qsizetype n = line.size();
    bool handsText = false;
    bool doubleQuote = false;
    bool substitution = false;
    bool dollarQuote = false;
    for (qsizetype k = 0; k < n; ++k) {
        const char16_t c = chars[k];
        if (c >= 128 || !marks[c])
            continue;
        switch (c) {
        case u'\'':
            handsText = true;
            break;
        case u'"':
            handsText = true;
            doubleQuote = true;
            break;
        case u'`':
            substitution = true;
            break;
        case u'$':
            if (k + 1 < n) {
                const char16_t next = chars[k + 1];
                dollarQuote = dollarQuote || next == u'\'';
                substitution = substitution || next == u'(' || next == u'{';
            }
            break;
        case u'e':
            handsText = handsText || (k + 3 < n && chars[k + 1] == u'c' && chars[k + 2] == u'h' && chars[k + 3] == u'o');
            break;
        default: // 'p'
            handsText = handsText
                        || (k + 5 < n && chars[k + 1] == u'r' && chars[k + 2] == u'i' && chars[k + 3] == u'n'
                            && chars[k + 4] == u't' && chars[k + 5] == u'f');
            break;
        }
        if (handsText && (dollarQuote || (doubleQuote && substitution)))
            break;
    }
    return {handsText, dollarQuote || (doubleQuote && substitution)};
}

} // namespace
} // namespace cmdsecrets



// ---- words -------------------------------------------------------------------

qsizetype CommandLineSecrets::closingQuote(QStringView text, qsizetype at, qsizetype to)
{
    return shell_reading::quotedEnd(text, at, to, cmdsecrets::plainReading);
}

void CommandLineSecrets::split(QStringView t, qsizetype from, qsizetype to, QList<Word>& words)
{
    shell_reading::readWords(t, from, to, cmdsecrets::plainReading, words);
}

QStringView CommandLineSecrets::program(QStringView word)
{
    // \mysql runs mysql, as bash reads the backslash. Read through the
    // view's own pointer: every index below is in range.
    const char16_t* chars = word.utf16();
    const qsizetype n = word.size();
    qsizetype start = n > 1 && chars[0] == u'\\' ? 1 : 0;
    for (qsizetype k = n - 1; k >= start; --k) {
        if (chars[k] == u'/') {
            start = k + 1;
            break;
        }
    }
    return QStringView(chars + start, n - start);
}

std::initializer_list<const char*> CommandLineSecrets::encoderNames()
{
    return cmdsecrets::encoders;
}

bool CommandLineSecrets::isEncoder(QStringView name)
{
    const cmdsecrets::Program* program = cmdsecrets::programs().find(name);
    return program && program->encodes;
}

namespace {
// Whether a program (its row of the tables, or null) is handed a text.
bool handsText(const cmdsecrets::Program* program, QStringView name)
{
    return (program && (program->readsStatements || program->encodes))
           || shell_reading::languageOf(name) != shell_reading::Language::none;
}
bool handsText(const cmdsecrets::Programs& known, QStringView name)
{
    return handsText(known.find(name), name);
}
} // namespace

// Whether the line names a program a text is handed to, or an encoder:
// only then are its commands read for what they hand on.
bool CommandLineSecrets::namesHandedText(QStringView line)
{
    const cmdsecrets::Programs& known = cmdsecrets::programs();
    return cmdsecrets::anyProgramRun(line, [&](QStringView name) { return handsText(known, name); });
}

bool CommandLineSecrets::namesKnownProgram(QStringView line)
{
    const cmdsecrets::Programs& known = cmdsecrets::programs();
    return cmdsecrets::anyProgramRun(line, [&](QStringView name) { return known.find(name) != nullptr; });
}

CommandLineSecrets::OptionValue CommandLineSecrets::optionValue(QStringView t, const QList<Word>& words, int k,
                                                                int to, int letters, bool attached, bool separate)
{
    const Word& w = words[k];
    const qsizetype size = w.innerEnd - w.innerStart;
    OptionValue value;
    if (size > letters) {
        if (!attached)
            return value;
        qsizetype at = w.innerStart + letters;
        if (t[at] == QChar(u'='))
            ++at;
        value = {at, w.innerEnd, t.mid(at, w.innerEnd - at)};
        // -p$'…': the value is the string's text, the span the whole string.
        if (value.text.size() > 3 && value.text.startsWith(u"$'") && value.text.endsWith(QChar(u'\''))
            && shell_reading::quotedEnd(t, at, w.innerEnd, {}) == w.innerEnd)
            value.text = value.text.mid(2, value.text.size() - 3);
        return value;
    }
    if (!separate || k + 1 >= to || words[k + 1].op)
        return value;
    const Word& v = words[k + 1];
    const QStringView next = t.mid(v.innerStart, v.innerEnd - v.innerStart);
    if (next.startsWith(QChar(u'-')) && !v.quoted)
        return value;
    value = {v.start, v.end, next};
    return value;
}

// ---- commands ------------------------------------------------------------------

CommandLineSecrets::CommandLineSecrets(QStringView text, outputlines::LineNotes& lineNotes, QList<Span>& found)
    : t(text), notes(lineNotes), lines(lineNotes.lines()), spans(found), finder(text, cmdsecrets::plainReading),
      reading(cmdsecrets::plainReading)
{
}

void CommandLineSecrets::add(qsizetype start, qsizetype end)
{
    if (end > start)
        spans.append({start, end});
}

int CommandLineSecrets::read(int i, const QList<Word>& words, bool namesSecret, int namesProgram,
                             std::vector<unsigned char>& programWords, int& lastBlockLine)
{
    roles = &programWords;
    roles->assign(size_t(words.size()), 0);
    handed.clear();
    line = i;
    next = i + 1;
    blockLine = &lastBlockLine;
    lineNamesSecret = namesSecret;
    readers = -1;
    lineShowsFolder = -1;
    // Every secret this reader finds hangs on a program of its tables, a
    // word they name (login, sudo) or a word that names a secret; a line
    // without any of them gives none, and only the program word of each of
    // its commands is marked.
    const QStringView text = t.mid(lines[size_t(i)].start, lines[size_t(i)].end - lines[size_t(i)].start);
    if (!namesSecret && !(namesProgram >= 0 ? namesProgram > 0 : namesKnownProgram(text))) {
        programWordsOnly(words);
        return next;
    }
    // A statement or code stands in quotes; an encoder is fed by echo or
    // printf: a line without either hands nothing on. Whether a word of the
    // line names a program a text is handed to is noted while its commands
    // are read.
    const cmdsecrets::LineLook look = cmdsecrets::lookAt(text);
    lineMayHandText = look.mayHandText;
    lineHandsText = false;
    commands(words, 0);
    if (lineHandsText)
        handedOn(words);
    // Read as bash reads it ($'…' with its escapes, a substitution in
    // double quotes that holds quotes), the line may hold commands that
    // its plain strings cut apart: they are read as well, and add what
    // they find.
    if (look.readsOtherwiseAsBash
        && shell_reading::readWords(t, lines[size_t(i)].start, lines[size_t(i)].end, {}, bashWords)) {
        reading = {};
        commands(bashWords, 1);
        reading = cmdsecrets::plainReading;
    }
    return next;
}

// The text a command hands to another language (a client's statement, an
// interpreter's code, the commands of a script in a quoted string), and
// what it feeds to an encoder: the finder's commands, wherever they stand.
void CommandLineSecrets::handedOn(const QList<Word>& words)
{
    struct Last
    {
        const QList<Word>* words = nullptr;
        shell_reading::FoundCommand command;
    };
    Last last[shell_reading::CommandFinder::maxDepth];
    QString storage;
    // The line's command starts after its prompt, history number or trace.
    int first = 0;
    if (const qsizetype at = commandAfterPrompt(); at >= 0) {
        while (first < int(words.size()) && words[first].start < at)
            ++first;
    }
    while (first < int(words.size()) && !words[first].op
           && std::all_of(t.begin() + words[first].start, t.begin() + words[first].end,
                          [](QChar c) { return c == QChar(u'+'); }))
        ++first;
    finder.find(words, first, int(words.size()),
                [&](const QList<Word>& list, const shell_reading::FoundCommand& command, int depth) {
                    const Last before = last[depth];
                    last[depth] = {&list, command};
                    const bool piped = before.words == &list && command.first > 0
                                       && before.command.end == command.first - 1
                                       && cmdsecrets::is(raw(list[command.first - 1]), u"|");
                    if (command.program < 0)
                        return;
                    const QStringView name = shell_reading::programName(raw(list[command.program]), storage);
                    const cmdsecrets::Program* program = cmdsecrets::programs().find(name);
                    if (program && program->encodes && piped)
                        feederWords(list, {before.command.first, before.command.end});
                    const bool reader = (program && program->readsStatements)
                                        || shell_reading::languageOf(name) != shell_reading::Language::none;
                    if (!reader)
                        return;
                    for (int k = command.program + 1; k < command.end; ++k) {
                        if (list[k].op || !list[k].quoted)
                            continue;
                        if (list[k].innerStart > list[k].start) {
                            handed.append({list[k].innerStart, list[k].innerEnd});
                            continue;
                        }
                        // --command="…", -e'…': each string of the word.
                        shell_reading::readStrings(t, list[k].start, list[k].end, reading, strings[0]);
                        for (const Word& string : std::as_const(strings[0]))
                            handed.append({string.innerStart, string.innerEnd});
                    }
                    // Inside a script its strings may stand in escaped quotes
                    // (ssh h "psql -c \"…\""): its words are read as a line.
                    if (depth > 0 && command.program + 1 < command.end)
                        handed.append({list[command.program + 1].start, list[command.end - 1].end});
                });
}

// The program word of each command among `words`, as segment() marks it.
void CommandLineSecrets::programWordsOnly(const QList<Word>& words)
{
    const int count = int(words.size());
    int first = -1; // the first word of the command being read
    for (int k = 0; k <= count; ++k) {
        if (k < count && !(words[k].op && shell_reading::endsCommand(raw(words[k])))) {
            if (first < 0 && !words[k].op)
                first = k;
            continue;
        }
        if (first >= 0) {
            bool behindRunner = false;
            const int command = commandWord(words, first, k, &behindRunner);
            if (command >= 0 && namesProgram(words, command, behindRunner))
                (*roles)[size_t(command)] = 1;
        }
        first = -1;
    }
}

// The commands between the operators that end one; a password reader
// takes what the command before it hands on.
void CommandLineSecrets::commands(const QList<Word>& words, int depth)
{
    const int count = int(words.size());
    Range previous{-1, -1};
    int from = 0;
    for (int k = 0; k <= count; ++k) {
        if (k < count && !(words[k].op && shell_reading::endsCommand(raw(words[k]))))
            continue;
        const Range r{from, k};
        segment(words, r, depth == 0);
        // Only a command something is fed to can read a password.
        bool fed = previous.from >= 0;
        for (int o = r.from; o < r.to && !fed; ++o)
            fed = words[o].op && cmdsecrets::startsWith(raw(words[o]), u"<<");
        if (fed && lineHasReaders() && isPasswordReader(words, r)) {
            readerInput(words, r);
            if (previous.from >= 0)
                feederWords(words, previous);
        }
        previous = k < count && cmdsecrets::is(raw(words[k]), u"|") ? r : Range{-1, -1};
        from = k + 1;
    }
    if (depth < int(std::size(nested)))
        quotedScripts(words, {0, count}, depth);
}

// Only a line that names a secret, sudo, kinit, cryptsetup or sshpass can
// feed a password to a reader; asked once a line, when something is fed to
// a command.
bool CommandLineSecrets::lineHasReaders()
{
    if (readers < 0) {
        const QStringView text = t.mid(lines[size_t(line)].start, lines[size_t(line)].end - lines[size_t(line)].start);
        readers = lineNamesSecret || text.contains(u"sudo") || text.contains(u"doas") || text.contains(u"kinit")
                  || text.contains(u"cryptsetup") || text.contains(u"sshpass");
    }
    return readers > 0;
}

// Scripts in quotes (sh -c '…', ssh host "…", a sentence after an
// apostrophe) are read as lines of their own.
void CommandLineSecrets::quotedScripts(const QList<Word>& words, Range r, int depth)
{
    const auto readScript = [&](qsizetype from, qsizetype to) {
        const QStringView inner = t.mid(from, to - from);
        if (std::any_of(inner.begin(), inner.end(), shell_reading::isShellBlank) && namesKnownProgram(inner)) {
            QList<Word>& innerWords = nested[depth];
            shell_reading::readWords(t, from, to, reading, innerWords);
            commands(innerWords, depth + 1);
        }
    };
    for (int k = r.from; k < r.to; ++k) {
        const Word& w = words[k];
        // A script in a word's quoted string has a blank and names a
        // program, and so does the word.
        if (w.op || !w.quoted || !std::any_of(t.begin() + w.start, t.begin() + w.end, shell_reading::isShellBlank))
            continue;
        // A line's word that holds a script names what the script hands a
        // text to.
        if (depth == 0 && lineMayHandText && !lineHandsText)
            lineHandsText = namesHandedText(raw(w));
        if (!namesKnownProgram(raw(w)))
            continue;
        shell_reading::readStrings(t, w.start, w.end, reading, strings[depth]);
        for (const Word& string : std::as_const(strings[depth]))
            readScript(string.innerStart, string.innerEnd);
    }
}

// One command's words [r.from, r.to): the tools named among them apply
// their options to the words after them; slots count from a program where
// a command starts, or from one whose name no sentence uses.
void CommandLineSecrets::segment(const QList<Word>& words, Range r, bool top)
{
    if (r.from >= r.to)
        return;
    int lastLogin = -1;
    bool secret = false;
    for (int k = r.from; k < r.to; ++k) {
        if (words[k].op)
            continue;
        const QStringView w = text(words[k]);
        if (cmdsecrets::is(w, u"login"))
            lastLogin = k;
        secret = secret || cmdsecrets::is(w, u"secret");
    }
    const auto mark = [&](int k) {
        if (top)
            (*roles)[size_t(k)] = 1;
    };
    quint64 tools = 0;       // rows of the tool table named so far
    int toolStart[64];       // where each of them was named first (read for their bits only)
    int lastSlots = -1;      // the last command word whose slots were read
    int scannedTo = -1;      // where the last look for a command word stopped
    int firstWord = -1;      // the segment's first word
    const auto& known = cmdsecrets::programs();
    for (int k = r.from; k < r.to; ++k) {
        if (words[k].op)
            continue;
        const QStringView w = text(words[k]);
        // A command starts here: at the segment's first word, or after a
        // prompt, a history number, a trace or a table's columns.
        const bool start = firstWord < 0 || startsCommandAfter(words, k, r);
        if (firstWord < 0)
            firstWord = k;
        if (k > scannedTo && start) {
            bool behindRunner = false;
            const int command = commandWord(words, k, r.to, &behindRunner);
            scannedTo = command >= 0 ? command : r.to;
            // The segment's own command word names its program; a word after
            // a prefix does only when a table names it.
            if (command >= 0 && k == firstWord && namesProgram(words, command, behindRunner))
                mark(command);
            if (command >= 0 && command > lastSlots) {
                slotsOf(words, command, r, true);
                lastSlots = command;
            }
        }
        const QStringView name = CommandLineSecrets::program(w);
        const cmdsecrets::Program* program = known.find(name);
        if (top && lineMayHandText && !lineHandsText)
            lineHandsText = handsText(program, name);
        if (program) {
            if (program->toolRow >= 0) {
                mark(k);
                const quint64 bit = quint64(1) << program->toolRow;
                if (!(tools & bit))
                    toolStart[program->toolRow] = k;
                tools |= bit;
            }
            if (!program->slotRows.isEmpty()) {
                mark(k);
                if (k > lastSlots)
                    slotsOf(words, k, r, false);
                lastSlots = std::max(lastSlots, k);
            }
            continue;
        }
        if (tools && w.size() >= 2 && w[0] == QChar(u'-'))
            toolOptionAt(words, k, r, tools, toolStart, lastLogin);
    }
    if (lastLogin >= 0)
        anyLogin(words, r);
    if (secret)
        secretStore(words, r);
}

bool CommandLineSecrets::showsFolder() const
{
    if (lineShowsFolder < 0)
        lineShowsFolder = ShellPrompts::showsFolder(t.mid(lines[line].start, lines[line].end - lines[line].start));
    return lineShowsFolder > 0;
}

qsizetype CommandLineSecrets::commandAfterPrompt() const
{
    const qsizetype after = notes.prompt(line).command;
    return after < 0 ? -1 : lines[line].start + after;
}

bool CommandLineSecrets::startsCommandAfter(const QList<Word>& words, int k, Range r) const
{
    if (k > r.from && cmdsecrets::endsPrefix(raw(words[k - 1])))
        return true;
    // A prompt the word before does not end ("➜  dir git:(main) …"); a
    // prompt stands in a line's first characters.
    if (words[k].start - lines[line].start <= 256 && showsFolder() && words[k].start == commandAfterPrompt())
        return true;
    if (k <= r.from)
        return false;
    // /etc/crontab: five time fields, then the user the job runs as.
    if (k - 6 >= r.from && !words[k - 1].op) {
        for (int f = k - 6; f < k - 1; ++f) {
            if (words[f].op || !cmdsecrets::endsPrefix(raw(words[f])))
                return false;
        }
        return true;
    }
    return false;
}

// The first word of a command past the options a prefix leaves before it
// (a process table's columns), then as the command finder reads it: past
// assignments, keywords and runners with their options.
int CommandLineSecrets::commandWord(const QList<Word>& words, int from, int to, bool* behindRunner) const
{
    int k = from;
    while (k < to && (words[k].op || text(words[k]).startsWith(QChar(u'-'))))
        ++k;
    int runner = -1;
    const int command = k < to ? finder.programWord(words, k, to, &runner) : -1;
    if (behindRunner)
        *behindRunner = runner >= 0;
    return command;
}

// Whether the label readers must take word `command` for a program's name:
// behind a runner only a program the tables know is (what else follows
// sudo -u user may be a label the line shows).
bool CommandLineSecrets::namesProgram(const QList<Word>& words, int command, bool behindRunner) const
{
    return !behindRunner || cmdsecrets::programs().find(program(text(words[command])));
}

// Option word `k` against the tools named before it.
void CommandLineSecrets::toolOptionAt(const QList<Word>& words, int k, Range r, quint64 tools,
                                      const int* toolStart, int lastLogin)
{
    const QStringView option = text(words[k]);
    // -password is a long option of its own, not -p with "assword".
    if (option.size() > 2 && std::all_of(option.begin() + 1, option.end(), cmdsecrets::isLower)
        && SecretForms::label(option.mid(1)) != SecretForms::Label::none)
        return;
    // --user u:pw, --user=u:pw
    const bool longOption = option[1] == QChar(u'-');
    const qsizetype equals = longOption ? option.indexOf(QChar(u'=')) : -1;
    const QStringView longName = longOption ? option.mid(2, equals < 0 ? -1 : equals - 2) : QStringView();
    if (longOption && longName.isEmpty())
        return;
    for (int row = 0; tools >> row; ++row) {
        if (!(tools >> row & 1))
            continue;
        const cmdsecrets::ToolOption& tool = cmdsecrets::toolOptionTable()[size_t(row)];
        if (longOption ? !std::any_of(tool.longOptions.begin(), tool.longOptions.end(),
                                      [&](const char* name) { return longName == QLatin1StringView(name); })
                       : !QLatin1StringView(tool.letters).contains(option[1]))
            continue;
        if (tool.subcommand && !(QLatin1StringView(tool.subcommand) == u"login" && lastLogin > toolStart[row]))
            continue;
        // ssh-keygen -N "" and rar -p- mean no password.
        const int before = longOption ? int(equals < 0 ? option.size() : equals) : 2;
        const OptionValue value = optionValue(t, words, k, r.to, before, true, tool.separate);
        if (value.start < 0 || value.text.isEmpty() || value.text == u"-" || value.text == u"\"\""
            || value.text == u"''" || SecretForms::isHarmlessValue(value.text))
            continue;
        if (tool.userSeparator) {
            // user:password — the user stays.
            const qsizetype at = value.text.indexOf(QLatin1Char(tool.userSeparator));
            if (at >= 0)
                add(value.text.data() - t.data() + at + 1, value.text.data() - t.data() + value.text.size());
            continue;
        }
        add(value.start, value.end);
    }
}

namespace {
bool isBareToken(QStringView word)
{
    return std::all_of(word.begin(), word.end(), [](QChar c) {
        return textscan::isAlnum(c) || textscan::isOneOf(c, "._-");
    });
}
} // namespace

// The slots of the command whose program is word `command`.
void CommandLineSecrets::slotsOf(const QList<Word>& words, int command, Range r, bool atCommandStart)
{
    const cmdsecrets::Program* program = cmdsecrets::programs().find(CommandLineSecrets::program(text(words[command])));
    if (!program || program->slotRows.isEmpty())
        return;
    // The first arguments and the short options' letters, in a bounded look.
    constexpr int maxArguments = 8;
    constexpr int maxWords = 64;
    int arguments[maxArguments];
    int argumentCount = 0;
    QString letters;
    QLatin1StringView valueLetters;
    for (const int row : program->slotRows) {
        if (*cmdsecrets::slotTable()[size_t(row)].valueLetters)
            valueLetters = QLatin1StringView(cmdsecrets::slotTable()[size_t(row)].valueLetters);
    }
    for (int k = command + 1; k < r.to && k <= command + maxWords && argumentCount < maxArguments; ++k) {
        if (words[k].op)
            break;
        const QStringView w = text(words[k]);
        if (!w.startsWith(QChar(u'-')) || words[k].quoted) {
            arguments[argumentCount++] = k;
        } else if (!cmdsecrets::startsWith(w, u"--")) {
            letters += w.mid(1);
            if (w.size() == 2 && valueLetters.contains(w[1]))
                ++k; // the option's value
        }
    }
    const auto argument = [&](int n) { return text(words[arguments[n]]); };
    for (const int row : program->slotRows) {
        const cmdsecrets::Slots& tool = cmdsecrets::slotTable()[size_t(row)];
        if (!tool.anywhere && !atCommandStart)
            continue;
        if (tool.needsOption && !letters.contains(QLatin1Char(tool.needsOption)))
            continue;
        int n = 0;
        bool leads = true;
        for (const char* lead : tool.leading)
            leads = leads && n < argumentCount && argument(n++) == QLatin1StringView(lead);
        if (!leads)
            continue;
        if (tool.form == cmdsecrets::Slots::afterSlash || tool.form == cmdsecrets::Slots::afterColon) {
            // user/password[@database], [domain/]user:password@host
            const QChar separator = tool.form == cmdsecrets::Slots::afterSlash ? QChar(u'/') : QChar(u':');
            for (int a = 0; a < argumentCount; ++a) {
                const QStringView w = argument(a);
                const qsizetype split = w.indexOf(separator);
                if (split <= 0 || w.startsWith(QChar(u'@')))
                    continue;
                qsizetype at = w.lastIndexOf(QChar(u'@'));
                if (at < split)
                    at = tool.form == cmdsecrets::Slots::afterSlash ? w.size() : -1;
                if (at > split + 1)
                    add(words[arguments[a]].innerStart + split + 1, words[arguments[a]].innerStart + at);
                break;
            }
            continue;
        }
        const int shift = tool.noFileOption && letters.contains(QLatin1Char(tool.noFileOption)) ? 1 : 0;
        for (const int slot : tool.secretSlots) {
            const int a = slot - shift;
            if (a >= 0 && a < argumentCount && !SecretForms::isHarmlessValue(argument(a))
                && (tool.form != cmdsecrets::Slots::bareToken || isBareToken(argument(a))))
                addWord(words[arguments[a]]);
        }
    }
}

// Any tool's login: -p is its password (oc, az, cf, argocd …).
void CommandLineSecrets::anyLogin(const QList<Word>& words, Range r)
{
    for (int k = r.from + 1; k < r.to; ++k) {
        const QStringView option = text(words[k]);
        if (words[k].op || !cmdsecrets::startsWith(option, u"-p")
            || (option.size() > 2 && std::all_of(option.begin() + 1, option.end(), cmdsecrets::isLower)))
            continue;
        const OptionValue value = optionValue(t, words, k, r.to, 2, true, true);
        if (value.start >= 0 && !value.text.isEmpty() && !SecretForms::isHarmlessValue(value.text))
            add(value.start, value.end);
    }
}

// kubectl create secret … --from-literal=key=value; gh secret set … --body value
void CommandLineSecrets::secretStore(const QList<Word>& words, Range r)
{
    for (int k = r.from; k < r.to; ++k) {
        if (words[k].op)
            continue;
        const QStringView w = text(words[k]);
        if (cmdsecrets::startsWith(w, u"--from-literal=")) {
            const qsizetype eq = w.indexOf(QChar(u'='), 15);
            if (eq > 0)
                add(words[k].innerStart + eq + 1, words[k].innerEnd);
        } else if ((cmdsecrets::is(w, u"--body") || cmdsecrets::is(w, u"-b")) && k + 1 < r.to && !words[k + 1].op) {
            addWord(words[k + 1]);
        }
    }
}

// A command that reads a password on its standard input. One pass over
// the command's words.
bool CommandLineSecrets::isPasswordReader(const QList<Word>& words, Range r) const
{
    bool sudo = false, passwd = false, smbpasswd = false, htpasswd = false, mkpasswd = false;
    bool sshpass = false, sshpassSource = false, inSshpassOptions = false;
    bool stdinOption = false, dashS = false, shortI = false, sudoStdin = false;
    bool secret = false, setting = false, login = false, dash = false;
    bool inSudoOptions = false;
    for (int k = r.from; k < r.to; ++k) {
        if (words[k].op)
            continue;
        const QStringView w = text(words[k]);
        const QStringView name = program(w);
        const bool option = w.startsWith(QChar(u'-')) && w.size() > 1;
        const bool shortOption = option && !cmdsecrets::startsWith(w, u"--");
        // Most words start with none of the letters these names start with.
        if (!option && !(name.isEmpty() || textscan::isOneOf(name.front(), "cdhklmpsvw"))) {
            inSudoOptions = false;
            inSshpassOptions = false;
            continue;
        }
        // An option names a program only after a "/" (--with=/usr/bin/sudo).
        const bool named = !option || name.size() != w.size();
        const bool sudoWord = named && cmdsecrets::equalsAny(name, {"sudo", "doas"});
        if (inSudoOptions && option && (cmdsecrets::is(w, u"--stdin") || (shortOption && cmdsecrets::hasChar(w, u'S'))))
            sudoStdin = true;
        inSudoOptions = (inSudoOptions && option) || sudoWord;
        sudo = sudo || sudoWord;
        if (named)
            inSshpassOptions = cmdsecrets::is(name, u"sshpass");
        // Every reader's name has five letters at least.
        if (named && name.size() >= 5) {
            if (cmdsecrets::equalsAny(name, {"chpasswd", "chgpasswd", "kinit", "wpa_passphrase", "vncpasswd",
                                             "cryptsetup"}))
                return true;
            passwd = passwd || cmdsecrets::is(name, u"passwd");
            mkpasswd = mkpasswd || cmdsecrets::is(name, u"mkpasswd");
            sshpass = sshpass || inSshpassOptions;
            smbpasswd = smbpasswd || cmdsecrets::is(name, u"smbpasswd");
            htpasswd = htpasswd || cmdsecrets::is(name, u"htpasswd");
        }
        if (option) {
            stdinOption = stdinOption || cmdsecrets::is(w, u"--stdin") || cmdsecrets::is(w, u"-stdin");
            dashS = dashS || cmdsecrets::is(w, u"-s");
            // sshpass reads standard input unless its options say where the
            // password is.
            sshpassSource = sshpassSource || (inSshpassOptions && shortOption && textscan::isOneOf(w[1], "pfde"));
            shortI = shortI || (shortOption && cmdsecrets::hasChar(w, u'i'));
        } else {
            secret = secret || cmdsecrets::is(w, u"secret");
            setting = setting || cmdsecrets::equalsAny(w, {"set", "create", "put"});
            login = login || cmdsecrets::is(w, u"login");
            dash = dash || cmdsecrets::is(w, u"-");
        }
        if (option) {
            // --password-stdin, --passphrase-fd 0, --key-file=-, -passin stdin
            QStringView optionName = w;
            while (optionName.startsWith(QChar(u'-')))
                optionName = optionName.mid(1);
            QStringView value;
            const qsizetype eq = optionName.indexOf(QChar(u'='));
            if (eq >= 0) {
                value = optionName.mid(eq + 1);
                optionName = optionName.left(eq);
            } else if (k + 1 < r.to && !words[k + 1].op) {
                value = text(words[k + 1]);
            }
            if (SecretForms::mayNameSecret(optionName)
                && (optionName.endsWith(u"stdin", Qt::CaseInsensitive)
                    || cmdsecrets::equalsAny(value, {"-", "0", "stdin", "/dev/stdin", "fd:0"})))
                return true;
        }
    }
    return (sudo && sudoStdin) || (passwd && stdinOption) || (smbpasswd && dashS) || (htpasswd && shortI)
           || (mkpasswd && (dashS || stdinOption)) || (sshpass && !sshpassSource)
           // A secret store that reads the value it sets from standard input.
           || (secret && setting) || ((login || secret) && dash);
}

// What echo, printf, yes, a here-string or a here-document hands to a
// password reader, wherever the feeding command stands on the line.
void CommandLineSecrets::feederWords(const QList<Word>& words, Range r)
{
    int command = -1;
    for (int k = r.from; k < r.to && command < 0; ++k) {
        if (!words[k].op && cmdsecrets::equalsAny(program(text(words[k])), {"echo", "printf", "yes", "print"}))
            command = k;
    }
    const bool echo = command >= 0 && cmdsecrets::is(program(text(words[command])), u"echo");
    for (int k = command >= 0 ? command + 1 : r.from; k < r.to; ++k) {
        if (words[k].op) {
            const QStringView op = raw(words[k]);
            if (cmdsecrets::is(op, u"<<<") && k + 1 < r.to) {
                addWord(words[k + 1]);
                ++k;
            } else if ((cmdsecrets::is(op, u"<<") || cmdsecrets::is(op, u"<<-")) && k + 1 < r.to) {
                hereDocument(text(words[k + 1]));
                ++k;
            }
            continue;
        }
        if (command >= 0 && !(echo && cmdsecrets::equalsAny(text(words[k]), {"-n", "-e", "-E", "-ne", "-en"})))
            addWord(words[k]);
    }
}

// A password reader's own here-string and here-document.
void CommandLineSecrets::readerInput(const QList<Word>& words, Range r)
{
    for (int k = r.from; k + 1 < r.to; ++k) {
        if (!words[k].op)
            continue;
        const QStringView op = raw(words[k]);
        if (cmdsecrets::is(op, u"<<<"))
            addWord(words[k + 1]);
        if (cmdsecrets::is(op, u"<<") || cmdsecrets::is(op, u"<<-"))
            hereDocument(text(words[k + 1]));
    }
}

// A here-document's body goes whole; the scan goes on after it.
void CommandLineSecrets::hereDocument(QStringView delimiter)
{
    while (delimiter.startsWith(QChar(u'-')))
        delimiter = delimiter.mid(1);
    if (delimiter.size() >= 2 && cmdsecrets::isQuote(delimiter.front()))
        delimiter = delimiter.mid(1, delimiter.size() - 2);
    if (delimiter.isEmpty())
        return;
    const auto trimmedLine = [this](int i) {
        return t.mid(lines[size_t(i)].start, lines[size_t(i)].end - lines[size_t(i)].start).trimmed();
    };
    int last = line + 1;
    while (last < int(lines.size()) && trimmedLine(last) != delimiter)
        ++last;
    if (last > line + 1)
        add(lines[size_t(line + 1)].start, lines[size_t(last - 1)].end);
    *blockLine = last - 1;
    next = std::max(next, last);
}
