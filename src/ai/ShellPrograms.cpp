/*
 * Knows the programs that run another command: runners such as sudo or timeout, shell keywords,
 * shells, remote shells and container tools. It finds, in such a command's words, where the
 * command or script it hands on starts. programs() builds one static table from name to Program
 * row, and programNamed looks a word up in it through a per-letter index. handedOn reads the words
 * by the row's Runs kind and returns a Handed: a kind, the index of the first word handed on, and
 * an offset into that word when the value is joined to its option. The readings are templates, so
 * one body reads both a QStringList and RunnerWords. Helpers for interpreters, downloads, options,
 * blank-split words and the quoted literals of code follow.
 */
#include "ai/ShellPrograms.h"

#include "ai/ProgramNameSet.h"
#include "ai/ShellCommandLines.h"
#include "ai/ShellSyntax.h"
#include "ai/TextScan.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <vector>

#include <utility>

namespace shell_reading {

namespace {

QStringList names(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* name : list)
        out.append(QString::fromLatin1(name));
    return out;
}

// withValue holds the letters of short options whose value follows them. longWithValue holds the
// long options that take the next word. operands counts the words between the options and the
// command.
Program runs(Runs how, const char* withValue = "", std::initializer_list<const char*> longWithValue = {},
             int operands = 0)
{
    Program program;
    program.runs = how;
    program.withValue = QString::fromLatin1(withValue);
    program.longWithValue = names(longWithValue);
    program.operands = operands;
    return program;
}

// A runner: the command after its options and `operands` words.
Program wrapper(const char* withValue = "", std::initializer_list<const char*> longWithValue = {}, int operands = 0,
                const char* processOptions = "", bool numberIsOption = false, bool shellWhenBare = false)
{
    // processOptions are letters that, given before the command, mean nothing is run.
    // numberIsOption lets a word such as -10 count as one option. With shellWhenBare, a runner
    // with nothing after its options has its input read as a shell's.
    Program program = runs(Runs::wrapped, withValue, longWithValue, operands);
    program.processOptions = QString::fromLatin1(processOptions);
    program.numberIsOption = numberIsOption;
    program.shellWhenBare = shellWhenBare;
    return program;
}

const QHash<QString, Program>& programs()
{
    // The table is built once, on the first call; a name added twice keeps its last row, since
    // insert replaces.
    static const QHash<QString, Program> table = [] {
        QHash<QString, Program> t;
        const auto add = [&](std::initializer_list<const char*> programNames, const Program& program) {
            for (const char* name : programNames)
                t.insert(QString::fromLatin1(name), program);
        };
        // Runners: the command after their options.
        add({"sudo", "sudo-rs"}, wrapper("ugCDhprtTUc", {"user", "group", "chdir", "host", "prompt", "role", "type",
                                                        "other-user", "close-from", "command-timeout"},
                                         0, "e", false, true));
        add({"doas"}, wrapper("uC", {}, 0, "", false, true));
        add({"pkexec"}, wrapper("", {"user"}, 0, "", false, true));
        add({"run0"}, wrapper("ugDE", {"user", "group", "chdir", "setenv", "property", "description", "slice", "nice",
                                       "machine", "unit"},
                              0, "", false, true));
        add({"time"}, wrapper("fo", {"format", "output"}));
        add({"exec"}, wrapper("a"));
        add({"nice"}, wrapper("n", {"adjustment"}, 0, "", true));
        add({"ionice"}, wrapper("cnpPu", {"class", "classdata"}, 0, "pPu"));
        // timeout takes one operand, its duration: in timeout -s KILL 5 rm x the options end at 5
        // and the command starts at rm.
        add({"timeout"}, wrapper("sk", {"signal", "kill-after"}, 1));
        add({"stdbuf"}, wrapper("ioe", {"input", "output", "error"}));
        add({"taskset"}, wrapper("", {}, 1, "p"));
        add({"cpulimit"}, wrapper("lpe", {"limit"}, 0, "pe"));
        add({"prlimit"}, wrapper("p", {}, 0, "p"));
        add({"strace"}, wrapper("oepsuEIaPSXU", {}, 0, "p"));
        add({"ltrace"}, wrapper("oepsuEIaPSXUnAlwx", {}, 0, "p"));
        add({"systemd-run"},
            wrapper("upEHM", {"unit", "property", "setenv", "host", "machine", "description", "slice", "uid", "gid",
                              "nice", "working-directory", "on-active", "on-boot", "on-startup", "on-unit-active",
                              "on-unit-inactive", "on-calendar", "timer-property", "path-property",
                              "socket-property", "service-type"}));
        add({"systemd-inhibit"}, wrapper("", {"what", "who", "why", "mode"}));
        add({"nsenter"}, wrapper("tSG", {"target", "setuid", "setgid"}));
        add({"unshare"}, wrapper("SGRw"));
        add({"numactl"}, wrapper("CNmpiP"));
        add({"cgexec"}, wrapper("g"));
        add({"trickle"}, wrapper("udwtl"));
        add({"fakeroot"}, wrapper("lisb", {"lib", "faked"}));
        add({"proxychains", "proxychains4"}, wrapper("f"));
        add({"sshpass"}, wrapper("pfdP"));
        add({"ssh-agent"}, wrapper("aEPt"));
        add({"xvfb-run"}, wrapper("nsfepw"));
        add({"chpst"}, wrapper("uUbenlmdofcpr"));
        add({"schroot"}, wrapper("cudn", {"chroot", "user", "directory"}));
        add({"busybox", "toybox", "flatpak-spawn", "setsid", "unbuffer", "chronic", "ifne", "eatmydata", "nocache",
             "catchsegv", "dumb-init", "tini", "torsocks", "torify", "tsocks", "fakechroot", "firejail",
             "dbus-run-session", "dbus-launch", "valgrind", "setpriv", "caffeinate", "nohup"},
            wrapper());
        // These take the user as their one operand: gosu app ls runs ls.
        add({"gosu", "su-exec", "setuidgid", "s6-setuidgid"}, wrapper("", {}, 1));
        // The shell's own words.
        add({"!", "{", "}", "then", "do", "else", "elif", "if", "while", "until", "builtin"}, runs(Runs::keyword));
        add({"function"}, runs(Runs::function));
        add({"coproc"}, runs(Runs::coproc));
        add({"command"}, runs(Runs::command));
        add({"eval"}, runs(Runs::eval));
        add({"trap"}, runs(Runs::trap));
        add({"source", "."}, runs(Runs::source));
        add({"cd", "pushd"}, runs(Runs::cd));
        // Programs that run a command or a script their own way.
        add({"env"}, runs(Runs::env));
        add({"chrt"}, runs(Runs::chrt, "TPD"));
        add({"xargs"}, runs(Runs::xargs, "adEILnPs",
                            {"arg-file", "delimiter", "max-args", "max-procs", "max-chars", "max-lines",
                             "process-slot-var"}));
        add({"watch"}, runs(Runs::watch, "n", {"interval"}));
        add({"parallel"}, runs(Runs::parallel, "jSadIEnNL",
                                {"jobs", "sshlogin", "arg-file", "delimiter", "colsep", "max-args", "max-lines",
                                 "delay", "timeout", "joblog", "results", "tmpdir", "halt", "memfree", "load",
                                 "retries", "workdir", "basefile", "env", "tagstring", "block"}));
        add({"flock"}, runs(Runs::flock, "wE", {"timeout", "conflict-exit-code"}));
        add({"script"}, runs(Runs::commandOption));
        add({"at", "batch"}, runs(Runs::job));
        add({"runuser"}, runs(Runs::runuser, "ugGw", {"user", "group", "supp-group", "whitelist-environment"}));
        add({"su"}, runs(Runs::su));
        add({"sg"}, runs(Runs::sg));
        add({"capsh"}, runs(Runs::capsh));
        add({"sh", "bash", "zsh", "dash", "ksh", "ash", "mksh", "fish", "yash", "posh", "csh", "tcsh", "rbash",
             "ksh93"},
            runs(Runs::shell));
        add({"find"}, runs(Runs::find));
        add({"chroot"}, runs(Runs::chroot, "", {"userspec", "groups"}));
        add({"crontab"}, runs(Runs::crontab, "u"));
        add({"tmux"}, runs(Runs::tmux, "cfLST"));
        add({"screen"}, runs(Runs::screen, "cehpsStTX"));
        add({"machinectl"}, runs(Runs::machinectl));
        // Remote shells: the host, then the command.
        add({"ssh"}, runs(Runs::remote, "BbcDEeFIiJLlmOopQRSWw", {}, 1));
        add({"autossh"}, runs(Runs::remote, "BbcDEeFIiJLlmOopQRSWwM", {}, 1));
        add({"pdsh"}, runs(Runs::remote, "wxlRtufgX"));
        add({"clush"}, runs(Runs::remote, "wxgXlofut"));
        add({"pssh", "parallel-ssh"}, runs(Runs::remote, "hHlpoetOxX"));
        add({"mosh", "ansible", "salt", "salt-ssh", "salt-call", "gcloud", "vagrant"}, runs(Runs::remote));
        // For these tools the letters and long names are the tool's own options, given before its
        // verb (run, exec).
        add({"docker", "podman", "nerdctl", "kubectl", "oc", "lxc", "incus", "multipass"},
            runs(Runs::container, "cHnl", {"context", "host", "config", "namespace", "kubeconfig"}));
        return t;
    }();
    return table;
}

} // namespace

const Program* programNamed(const QString& name)
{
    return programNamed(QStringView(name));
}

const Program* programNamed(QStringView name)
{
    // The rows by their name's first letter and length: most words are
    // turned away by them, the rest compared with the one or two names of
    // that letter and length, unhashed.
    struct Named
    {
        QString name;
        const Program* program;
    };
    struct Letter
    {
        std::vector<std::vector<Named>> byLength; // a list for each length a name of the letter has, shortest first
        quint64 lengths = 0; // a bit for each length a name of the letter has
    };
    // A bit for each (first letter, last letter, length) a name has, by a
    // small hash: a word of a length some name of its letter has is mostly
    // turned away by it before any name is compared.
    static quint64 marks[4] = {0, 0, 0, 0};
    // marks is filled while byLetter is built, so both are ready before the first mayHold below.
    // Only names shorter than 64 characters with an ASCII first letter are indexed. A name's
    // bucket is the count of its letter's shorter lengths: with lengths 2, 3 and 5, a five-letter
    // name goes to byLength[2].
    static const std::array<Letter, 128> byLetter = [] {
        std::array<Letter, 128> table;
        for (auto it = programs().cbegin(); it != programs().cend(); ++it)
            ProgramNameSet::mark(marks, it.key());
        for (auto it = programs().cbegin(); it != programs().cend(); ++it) {
            const char16_t first = it.key().front().unicode();
            if (first < 128 && it.key().size() < 64)
                table[first].lengths |= quint64(1) << it.key().size();
        }
        for (Letter& letter : table)
            letter.byLength.resize(size_t(qPopulationCount(letter.lengths)));
        for (auto it = programs().cbegin(); it != programs().cend(); ++it) {
            const char16_t first = it.key().front().unicode();
            if (first < 128 && it.key().size() < 64) {
                Letter& letter = table[first];
                const quint64 shorter = letter.lengths & ((quint64(1) << it.key().size()) - 1);
                letter.byLength[size_t(qPopulationCount(shorter))].push_back({it.key(), &it.value()});
            }
        }
        return table;
    }();
    // Words the index cannot hold (empty, 64 characters or longer, or with a non-ASCII first
    // character) are never names here.
    if (name.isEmpty() || name.size() >= 64 || name.front().unicode() >= 128)
        return nullptr;
    const Letter& letter = byLetter[name.front().unicode()];
    if (!(letter.lengths >> name.size() & 1) || !ProgramNameSet::mayHold(marks, name))
        return nullptr;
    const quint64 shorter = letter.lengths & ((quint64(1) << name.size()) - 1);
    const char16_t* chars = name.utf16();
    // The first letter and the length already match, so the comparison starts at the second
    // character.
    for (const Named& named : letter.byLength[size_t(qPopulationCount(shorter))]) {
        const QChar* known = named.name.constData();
        qsizetype k = 1;
        while (k < name.size() && known[k].unicode() == chars[k])
            ++k;
        if (k == name.size())
            return named.program;
    }
    return nullptr;
}

const std::array<bool, 128>& programNameChars()
{
    // Marks every ASCII character used in some program's name; characters from 128 up are left
    // out.
    static const std::array<bool, 128> inNames = [] {
        std::array<bool, 128> table{};
        for (auto it = programs().cbegin(); it != programs().cend(); ++it) {
            for (const QChar ch : it.key()) {
                if (ch.unicode() < 128)
                    table[ch.unicode()] = true;
            }
        }
        return table;
    }();
    return inNames;
}

const QStringList& containerOptionsWithValue()
{
    // Long options of docker-style run and exec that take the next word as their value, unless
    // written with "=".
    static const QStringList options = names(
        {"add-host", "attach", "cap-add", "cap-drop", "cgroup-parent", "cidfile", "cpus", "cpu-shares",
         "cpuset-cpus", "device", "dns", "entrypoint", "env", "env-file", "expose", "gpus", "group-add", "hostname",
         "ip", "ipc", "label", "log-driver", "log-opt", "memory", "mount", "name", "network", "net", "pid",
         "platform", "publish", "pull", "restart", "runtime", "security-opt", "shm-size", "stop-signal", "tmpfs",
         "ulimit", "user", "userns", "uts", "volume", "volumes-from", "workdir", "detach-keys"});
    return options;
}

QLatin1StringView containerLettersWithValue()
{
    // The short option letters of run and exec whose value comes after them.
    return QLatin1StringView("aevwpuhlmc");
}

namespace {

// The readings below take a runner's words as a list of strings (the
// command reader's) or as views of the text they stand in (the finder's):
// `args[i]` is read as a view either way.
qsizetype countOf(const QStringList& args) { return args.size(); }
qsizetype countOf(const RunnerWords& args) { return args.size(); }

template <typename Args>
QStringView argAt(const Args& args, qsizetype i)
{
    // An index out of range gives a null view, which is empty and equals no text.
    return i >= 0 && i < countOf(args) ? QStringView(args[i]) : QStringView();
}

// `word` is the literal `text`, compared in line: the size first.
template <size_t Size>
bool is(QStringView word, const char (&text)[Size])
{
    // Size counts the literal's closing nul, so the word must hold Size - 1 characters.
    if (word.size() != qsizetype(Size - 1))
        return false;
    for (size_t k = 0; k + 1 < Size; ++k) {
        if (word[qsizetype(k)].unicode() != char16_t(uchar(text[k])))
            return false;
    }
    return true;
}

template <size_t Size>
bool startsWithText(QStringView word, const char (&text)[Size])
{
    return word.size() >= qsizetype(Size - 1) && is(word.first(qsizetype(Size - 1)), text);
}

// The first of args[from, to) that is `text`; -1 when none is.
template <typename Args, size_t Size>
qsizetype indexOfArg(const Args& args, const char (&text)[Size], qsizetype from = 0, qsizetype to = -1)
{
    // A negative `to` reads to the end, and a `to` past the end is cut back to it.
    const qsizetype end = to < 0 ? countOf(args) : std::min(to, countOf(args));
    for (qsizetype i = std::max<qsizetype>(from, 0); i < end; ++i) {
        if (is(args[i], text))
            return i;
    }
    return -1;
}

// Whether a short text (a word, a set of option letters) holds `c`: a
// loop in line, cheaper for a few letters than a search's call.
bool holds(QStringView text, QChar c)
{
    for (const QChar d : text) {
        if (d == c)
            return true;
    }
    return false;
}

// A lone "-" is not an option word.
bool isOptionWord(QStringView word)
{
    return word.size() > 1 && word[0] == QLatin1Char('-');
}

bool isLongOption(QStringView word)
{
    return word.size() > 1 && word[0] == QLatin1Char('-') && word[1] == QLatin1Char('-');
}

// Returns the index of the first word that is not an option, or the index just after "--"; a lone
// "-" also ends the options. In sudo -u root -i ls, with u among the letters that take a value, -u
// takes root and -i stands alone, so 4 (ls) comes back. A joined -uroot takes no further word.
template <typename Args>
qsizetype skipOptionsIn(const Args& args, qsizetype i, const QString& withValue, const QStringList& longWithValue,
                        bool numberIsOption)
{
    const qsizetype count = countOf(args);
    while (i < count) {
        const QStringView word = args[i];
        if (!isOptionWord(word))
            return i;
        if (word[1] == QLatin1Char('-')) {
            if (word.size() == 2)
                return i + 1; // "--"
            ++i;
            // A long option in the list takes the next word unless it is written with "=": --user
            // root is two words, --user=root one.
            if (!longWithValue.isEmpty() && !word.contains(QLatin1Char('=')) && longWithValue.contains(word.mid(2)))
                ++i;
            continue;
        }
        // With numberIsOption, -10 is a whole option; -0 is not, because toInt gives 0.
        if (numberIsOption && word.mid(1).toInt() != 0) {
            ++i;
            continue;
        }
        // Short options, possibly several in one word; the first that takes
        // a value takes the rest of the word or the next word.
        bool takesNext = false;
        for (qsizetype k = 1; k < word.size(); ++k) {
            if (holds(withValue, word[k])) {
                takesNext = k == word.size() - 1;
                break;
            }
        }
        i += takesNext ? 2 : 1;
    }
    return i;
}

template <typename Args>
bool hasShortOptionIn(const Args& args, qsizetype from, qsizetype to, QChar option)
{
    // Any letter of a short-option word counts, wherever it stands in the word.
    const qsizetype end = std::min(to, countOf(args));
    for (qsizetype i = from; i < end; ++i) {
        const QStringView word = args[i];
        if (isOptionWord(word) && word[1] != QLatin1Char('-') && holds(word, option))
            return true;
    }
    return false;
}

// Finds an option's value. It returns the index of the word that holds the value, with `offset`
// set to where the value starts in that word. It returns -1 when the option is absent or comes
// only after "--". -cls gives that word with offset 2, -c ls gives the next word with offset 0,
// and --command=ls gives offset 10.
template <typename Args, typename Name>
qsizetype optionIndexIn(const Args& args, qsizetype from, QChar shortName, const Name& longName, qsizetype* offset)
{
    *offset = 0;
    for (qsizetype i = from; i < countOf(args); ++i) {
        const QStringView word = args[i];
        if (is(word, "--"))
            break;
        if (!longName.isEmpty() && isLongOption(word) && word.mid(2).startsWith(longName)) {
            const qsizetype rest = 2 + longName.size();
            if (word.size() == rest)
                return i + 1; // may be past the words: an empty value
            if (word[rest] == QLatin1Char('=')) {
                *offset = rest + 1;
                return i;
            }
            // A long word that starts with the name but goes on with other letters is not the
            // option, and the search goes on.
            continue;
        }
        if (shortName.isNull() || !isOptionWord(word) || word[1] == QLatin1Char('-'))
            continue;
        // Alone, or the last of a bundle of letters (-qc), or followed by
        // its value (-cVALUE).
        for (qsizetype k = 1; k < word.size(); ++k) {
            if (word[k] == shortName) {
                if (k + 1 < word.size()) {
                    *offset = k + 1;
                    return i;
                }
                return i + 1;
            }
            // A non-letter ends a bundle: in -5c the c is never looked at.
            if (!word[k].isLetter())
                break;
        }
    }
    return -1;
}

// A shell: the script of -c (the first word after its options), a script
// file, or what it reads on its input (-s, "-", no file).
template <typename Args>
Handed shellCommandOption(const Args& args)
{
    bool readsInput = false; // -s
    for (qsizetype i = 1; i < countOf(args); ++i) {
        const QStringView word = args[i];
        const bool bare = !word.startsWith(QLatin1Char('-')) && !word.startsWith(QLatin1Char('+'));
        // The first word that is not an option ends the options. That word is the script file,
        // unless -s came before or it names the standard input. After "--" the file is the next
        // word.
        if (bare || is(word, "-") || is(word, "--")) {
            const qsizetype at = is(word, "--") ? i + 1 : i;
            const QStringView file = argAt(args, at);
            if (readsInput || file.isEmpty() || is(file, "-") || is(file, "/dev/stdin"))
                return {Handed::input};
            return {Handed::file, at};
        }
        // These options take the next word as their value.
        if (is(word, "-o") || is(word, "+o") || is(word, "-O") || is(word, "--rcfile") || is(word, "--init-file")) {
            ++i;
            continue;
        }
        if (startsWithText(word, "--"))
            continue;
        // Any short word holding c, such as -c or -ec, makes the first later word not starting
        // with "-" the script. -c with no such word hands on nothing. c is checked before s, so
        // -sc reads a script.
        if (word.contains(QLatin1Char('c'))) {
            qsizetype s = i + 1;
            while (s < countOf(args) && QStringView(args[s]).startsWith(QLatin1Char('-')))
                ++s;
            return s < countOf(args) ? Handed{Handed::script, s} : Handed{};
        }
        if (word.contains(QLatin1Char('s')))
            readsInput = true;
    }
    // With no file at all, the shell reads its input: bash -x alone reads its script from there.
    return {Handed::input};
}

template <typename Args>
Handed scriptOption(const Args& args, QChar shortName, QLatin1StringView longName)
{
    qsizetype offset = 0;
    const qsizetype at = optionIndexIn(args, 1, shortName, longName, &offset);
    // Hands on nothing when the option is missing or its value would lie past the last word.
    return at < 0 || at >= countOf(args) ? Handed{} : Handed{Handed::script, at, offset};
}

// su and the like: the script of -c, or a shell on the input.
template <typename Args>
Handed userShellCommand(const Args& args)
{
    const Handed script = scriptOption(args, QLatin1Char('c'), QLatin1StringView("command"));
    if (script.kind != Handed::nothing)
        return script;
    // An empty -c script runs nothing; no -c at all starts a shell.
    qsizetype offset = 0;
    return optionIndexIn(args, 1, QLatin1Char('c'), QLatin1StringView("command"), &offset) < 0 ? Handed{Handed::input} : Handed{};
}

QStringView baseNameOf(QStringView word)
{
    // With no slash, lastIndexOf gives -1, so the whole word is kept.
    return word.mid(word.lastIndexOf(QLatin1Char('/')) + 1);
}

// docker/podman run or exec: the command after the options and the image
// or container; kubectl exec and the like: the command after "--".
template <typename Args>
Handed containerCommand(const Program& program, const Args& args)
{
    // The tool's own options come before the verb. An optional "container" word, as in docker
    // container run, is stepped over.
    qsizetype i = skipOptionsIn(args, 1, program.withValue, program.longWithValue, false);
    if (i < countOf(args) && is(args[i], "container"))
        ++i;
    const QStringView verb = argAt(args, i);
    if (textscan::equalsAny(baseNameOf(args[0]), {"docker", "podman", "nerdctl"})
        && (is(verb, "run") || is(verb, "exec"))) {
        qsizetype k = i + 1;
        // For run and exec options, a long one from the list takes the next word unless it has
        // "=". In a short bundle, the first letter that takes a value takes the next word when it
        // ends the bundle. docker run -v /a:/b --rm alpine ls skips -v /a:/b and --rm, so k lands
        // on alpine, the image, and the command starts at ls.
        while (k < countOf(args) && isOptionWord(args[k]) && !is(args[k], "--")) {
            const QStringView word = args[k];
            if (word[1] == QLatin1Char('-')) {
                if (!word.contains(QLatin1Char('=')) && containerOptionsWithValue().contains(word.mid(2)))
                    ++k;
            } else {
                for (qsizetype c = 1; c < word.size(); ++c) {
                    if (containerLettersWithValue().contains(word[c])) {
                        if (c + 1 == word.size())
                            ++k;
                        break;
                    }
                }
            }
            ++k;
        }
        if (k < countOf(args) && is(args[k], "--"))
            ++k;
        return k + 1 < countOf(args) ? Handed{Handed::command, k + 1} : Handed{};
    }
    if (is(verb, "exec")) {
        // kubectl exec and the other tools hand on the words after "--".
        const qsizetype dashes = indexOfArg(args, "--", i);
        if (dashes > 0 && dashes + 1 < countOf(args))
            return {Handed::command, dashes + 1};
    }
    return {};
}

// ssh and other remote shells: the words they send as a command.
template <typename Args>
Handed remoteCommand(const Program& program, const Args& args)
{
    // With -m, ansible runs a command only for the command, shell and raw modules. These are
    // matched by the part after the last dot, so ansible.builtin.shell counts. Without -m, -a is
    // read as the command.
    const QStringView name = baseNameOf(args[0]);
    if (is(name, "ansible")) {
        qsizetype offset = 0;
        const qsizetype at = optionIndexIn(args, 1, QLatin1Char('m'), QLatin1StringView("module-name"), &offset);
        if (at >= 0) {
            const QStringView module = argAt(args, at).mid(offset);
            const QStringView moduleName = module.mid(module.lastIndexOf(QLatin1Char('.')) + 1);
            if (!is(moduleName, "command") && !is(moduleName, "shell") && !is(moduleName, "raw"))
                return {};
        }
        return scriptOption(args, QLatin1Char('a'), QLatin1StringView("args"));
    }
    // For any salt tool, the word after cmd.run or cmd.shell is the script.
    if (startsWithText(name, "salt")) {
        for (qsizetype i = 1; i + 1 < countOf(args); ++i) {
            if (is(args[i], "cmd.run") || is(args[i], "cmd.shell"))
                return {Handed::script, i + 1};
        }
        return {};
    }
    // gcloud and vagrant run a command only when an ssh word is present. gcloud gives it by
    // --command alone, and vagrant by -c as well.
    if (is(name, "gcloud") || is(name, "vagrant")) {
        if (indexOfArg(args, "ssh") < 0)
            return {};
        return scriptOption(args, is(name, "vagrant") ? QLatin1Char('c') : QChar(), QLatin1StringView("command"));
    }
    if (is(name, "mosh")) {
        const qsizetype dashes = indexOfArg(args, "--");
        return dashes > 0 && dashes + 1 < countOf(args) ? Handed{Handed::words, dashes + 1} : Handed{};
    }
    // Other remote shells take their options, then `operands` words (ssh's host), an optional
    // "--", and then the command. ssh -p 22 host rm x skips -p 22 and host, so the words start at
    // rm. With no words after the host, the remote shell reads its input; with no host at all,
    // nothing is handed on.
    qsizetype next = skipOptionsIn(args, 1, program.withValue, {}, false) + program.operands;
    if (next > countOf(args))
        return {};
    if (next < countOf(args) && is(args[next], "--"))
        ++next;
    return next < countOf(args) ? Handed{Handed::words, next} : Handed{Handed::input};
}

template <typename Args>
Handed handedOnIn(const Program& program, const Args& args)
{
    const qsizetype count = countOf(args);
    // Word 0 is the program itself, so an index of 0, or one past the words, hands on nothing.
    const auto commandAt = [&](qsizetype at) {
        return at >= 1 && at < count ? Handed{Handed::command, at} : Handed{};
    };
    switch (program.runs) {
    case Runs::wrapped: {
        const qsizetype next = skipOptionsIn(args, 1, program.withValue, program.longWithValue, program.numberIsOption);
        for (QChar option : program.processOptions) {
            if (hasShortOptionIn(args, 1, next, option))
                return {}; // acts on a running process or edits files
        }
        // sudo, or sudo -i, with nothing after its options is read as a shell taking its input.
        if (program.shellWhenBare && next >= count)
            return {Handed::input};
        // The operands sit between the options and the command, and the sum is capped at the word
        // count: timeout 5 ls puts the command at 2.
        return commandAt(std::min(next + program.operands, count));
    }
    case Runs::keyword:
        return commandAt(1);
    case Runs::function:
        // function NAME [()] { …; }: the body, read as if it ran.
        return commandAt(is(argAt(args, 2), "()") ? 3 : 2);
    case Runs::coproc:
        // coproc NAME { …; } names the job; coproc COMMAND runs it.
        return commandAt(is(argAt(args, 2), "{") ? 2 : 1);
    case Runs::command:
        // Only the word right after command is checked for -v and -V; command -p ls runs ls.
        if (hasShortOptionIn(args, 1, 2, QLatin1Char('v')) || hasShortOptionIn(args, 1, 2, QLatin1Char('V')))
            return {}; // only looks the name up
        return commandAt(skipOptionsIn(args, 1, QString(), {}, false));
    case Runs::env: {
        qsizetype i = 1;
        while (i < count) {
            const QStringView word = args[i];
            // The exact -S and --split-string are checked before the prefix checks, which read the
            // joined forms: --split-string=… starts its script 15 characters in, and -S… starts it
            // 2 characters in. -u and -C take the next word, while assignments and other options
            // are one word each.
            if (is(word, "-S") || is(word, "--split-string"))
                return i + 1 < count ? Handed{Handed::script, i + 1} : Handed{};
            if (startsWithText(word, "--split-string="))
                return {Handed::script, i, 15};
            if (startsWithText(word, "-S"))
                return {Handed::script, i, 2};
            if (is(word, "-u") || is(word, "-C") || is(word, "--unset") || is(word, "--chdir"))
                i += 2;
            else if (isAssignment(word) || word.startsWith(QLatin1Char('-')))
                ++i;
            else
                break;
        }
        return commandAt(i);
    }
    case Runs::chrt: {
        qsizetype next = skipOptionsIn(args, 1, program.withValue, {}, false);
        if (hasShortOptionIn(args, 1, next, QLatin1Char('p')))
            return {}; // changes a running process
        // In chrt -f 10 ls, -f takes no value, 10 starts with a digit and is the priority, and ls
        // is the command.
        if (next < count && !QStringView(args[next]).isEmpty() && QStringView(args[next])[0].isDigit())
            ++next; // the priority
        return commandAt(next);
    }
    case Runs::xargs:
    case Runs::parallel:
        // xargs or parallel with no command after its options hands on nothing here.
        return commandAt(skipOptionsIn(args, 1, program.withValue, program.longWithValue, false));
    case Runs::watch: {
        const qsizetype next = skipOptionsIn(args, 1, program.withValue, program.longWithValue, false);
        if (next >= count)
            return {};
        // --exec among the words from the first on, as many as the
        // options and the command's first word.
        if (hasShortOptionIn(args, 1, next, QLatin1Char('x')) || indexOfArg(args, "--exec", 1, 1 + next) >= 0)
            return {Handed::command, next};
        return {Handed::words, next};
    }
    case Runs::flock: {
        if (const Handed script = scriptOption(args, QLatin1Char('c'), QLatin1StringView("command")); script.kind)
            return script;
        // Without -c, the options end at the lock file, and the command follows that file's own
        // options: flock -w 5 /tmp/l ls puts the file at 3 and ls at 4.
        const qsizetype file = skipOptionsIn(args, 1, program.withValue, program.longWithValue, false);
        return commandAt(skipOptionsIn(args, file + 1, program.withValue, program.longWithValue, false));
    }
    case Runs::commandOption:
        return scriptOption(args, QLatin1Char('c'), QLatin1StringView("command"));
    case Runs::runuser: {
        qsizetype offset = 0;
        // Only -u without -c runs the words after runuser's options; any other form is read as su.
        // runuser -u bob -- ls hands on ls.
        if (optionIndexIn(args, 1, QLatin1Char('u'), QLatin1StringView("user"), &offset) < 0
            || optionIndexIn(args, 1, QLatin1Char('c'), QLatin1StringView("command"), &offset) >= 0)
            return userShellCommand(args);
        return commandAt(skipOptionsIn(args, 1, program.withValue, program.longWithValue, false));
    }
    case Runs::su:
        return userShellCommand(args);
    case Runs::sg:
        if (const Handed script = scriptOption(args, QLatin1Char('c'), QLatin1StringView()); script.kind)
            return script;
        // sg GROUP COMMAND hands on the words from 2, after the group. The empty long name lets
        // only -c count as the script option.
        return count > 2 ? Handed{Handed::words, 2} : Handed{};
    case Runs::shell:
        return shellCommandOption(args);
    case Runs::eval:
        return count > 1 ? Handed{Handed::words, 1} : Handed{};
    case Runs::trap:
        // trap's first word is its script only when it is not an option and a signal follows it:
        // trap 'rm x' EXIT.
        return count > 2 && !isOptionWord(args[1]) ? Handed{Handed::script, 1} : Handed{};
    case Runs::chroot: {
        // chroot's root follows its options, and the command comes after the root: chroot
        // --userspec=u /srv ls hands on ls. Short options take no value here.
        const qsizetype next = skipOptionsIn(args, 1, QString(), program.longWithValue, false);
        return commandAt(next + 1);
    }
    case Runs::screen: {
        const qsizetype next = skipOptionsIn(args, 1, program.withValue, {}, false);
        // -X sends a command to a running session, so nothing is read as run.
        return hasShortOptionIn(args, 1, next, QLatin1Char('X')) ? Handed{} : commandAt(next);
    }
    case Runs::machinectl:
        // For machinectl shell MACHINE COMMAND, the command is word 3.
        return is(argAt(args, 1), "shell") ? commandAt(3) : Handed{};
    case Runs::remote:
        return remoteCommand(program, args);
    case Runs::container:
        return containerCommand(program, args);
    case Runs::capsh:
    case Runs::job:
    case Runs::source:
    case Runs::find:
    case Runs::cd:
    case Runs::crontab:
    case Runs::tmux:
        // These kinds hand on nothing through this reading.
        break;
    }
    return {};
}

} // namespace

Handed handedOn(const Program& program, const QStringList& args)
{
    // The list is read through RunnerWords, so both entry points share one template.
    return handedOnIn(program, RunnerWords(args));
}

Handed handedOn(const Program& program, const RunnerWords& args)
{
    return handedOnIn(program, args);
}

bool isShellName(const QString& name)
{
    const Program* program = programNamed(name);
    return program && program->runs == Runs::shell;
}

bool isDownloaderName(const QString& name)
{
    static const ProgramNameSet names{"curl",  "wget", "wget2",  "fetch",       "aria2c", "http",
                                      "https", "xh",   "curlie", "lwp-request", "GET"};
    return names.contains(name);
}

bool holdsDownload(const QString& word)
{
    // Looks into each $(, <( and backquote for the first word after blanks, ending at a blank, ),
    // `, | or ;. It then asks whether that word's base name is a downloader: "x$( /usr/bin/curl -s
    // u)" holds one.
    for (qsizetype i = 0; i < word.size(); ++i) {
        const QChar c = word[i];
        qsizetype start = -1;
        if (c == QLatin1Char('`'))
            start = i + 1;
        else if ((c == QLatin1Char('$') || c == QLatin1Char('<')) && i + 1 < word.size()
                 && word[i + 1] == QLatin1Char('('))
            start = i + 2;
        if (start < 0)
            continue;
        while (start < word.size() && word[start].isSpace())
            ++start;
        qsizetype end = start;
        while (end < word.size() && !word[end].isSpace() && word[end] != QLatin1Char(')')
               && word[end] != QLatin1Char('`') && word[end] != QLatin1Char('|') && word[end] != QLatin1Char(';'))
            ++end;
        if (isDownloaderName(ShellCommandLines::baseName(word.mid(start, end - start))))
            return true;
    }
    return false;
}

Language languageOf(const QString& name)
{
    return languageOf(QStringView(name));
}

Language languageOf(QStringView name)
{
    // Names shorter than three characters are none of these languages.
    if (name.size() < 3)
        return Language::none;
    // The name, or the name with a version such as "3.12".
    const auto versioned = [&](const char* prefix) {
        qsizetype i = 0;
        for (; prefix[i]; ++i) {
            if (i >= name.size() || name[i].unicode() != char16_t(prefix[i]))
                return false;
        }
        // After the prefix only digits and dots may follow: python3.12 counts, while
        // python3-config and pythonw do not.
        for (; i < name.size(); ++i) {
            if (!textscan::isDigit(name[i]) && name[i] != QLatin1Char('.'))
                return false;
        }
        return true;
    };
    // By the first letter: most words are turned away at once.
    switch (name.front().unicode()) {
    case 'p':
        if (versioned("python") || versioned("pypy"))
            return Language::python;
        if (versioned("perl"))
            return Language::perl;
        return versioned("php") ? Language::php : Language::none;
    case 'r':
        return versioned("ruby") ? Language::ruby : Language::none;
    case 'l':
        return versioned("lua") ? Language::lua : Language::none;
    case 'n':
        if (textscan::equalsAny(name, {"node", "nodejs"}))
            return Language::node;
        return textscan::equalsAny(name, {"nawk"}) ? Language::awk : Language::none;
    case 'b':
    case 'd':
        return textscan::equalsAny(name, {"bun", "deno"}) ? Language::node : Language::none;
    case 'R':
        return textscan::equalsAny(name, {"Rscript"}) ? Language::r : Language::none;
    case 'a':
    case 'g':
    case 'm':
        return textscan::equalsAny(name, {"awk", "gawk", "mawk"}) ? Language::awk : Language::none;
    default:
        return Language::none;
    }
}

// Gives each language's letter sets and long names in the order InterpreterOptions holds them;
// Language::none gets an empty one.
InterpreterOptions interpreterOptions(Language language)
{
    switch (language) {
    case Language::python: return {QStringLiteral("c"), QStringLiteral("WXQ"), {}};
    case Language::perl: return {QStringLiteral("eE"), {}, {}};
    case Language::ruby: return {QStringLiteral("e"), QStringLiteral("Ir"), {}};
    case Language::node: return {QStringLiteral("ep"), QStringLiteral("r"), names({"eval", "print"})};
    case Language::php: return {QStringLiteral("rRBE"), QStringLiteral("cdz"), {}};
    case Language::lua: return {QStringLiteral("e"), QStringLiteral("l"), {}};
    case Language::r: return {QStringLiteral("e"), {}, {}};
    case Language::awk: return {QStringLiteral("e"), QStringLiteral("Fvfil"), names({"source"})};
    case Language::none: break;
    }
    return {};
}

bool isOption(const QString& word)
{
    return word.size() > 1 && word[0] == QLatin1Char('-');
}

qsizetype skipOptions(const QStringList& args, qsizetype i, const QString& withValue,
                      const QStringList& longWithValue, bool numberIsOption)
{
    return skipOptionsIn(args, i, withValue, longWithValue, numberIsOption);
}

bool hasShortOption(const QStringList& args, qsizetype from, qsizetype to, QChar option)
{
    return hasShortOptionIn(args, from, to, option);
}

// Gives a null string when the option is absent, and an empty but not null string when its value
// would lie past the last word. Otherwise it gives the value from its offset: -cls and -c ls both
// give ls.
QString optionValue(const QStringList& args, qsizetype from, QChar shortName, const QString& longName)
{
    qsizetype offset = 0;
    const qsizetype at = optionIndex(args, from, shortName, longName, &offset);
    if (at < 0)
        return {};
    return at < args.size() ? args[at].mid(offset) : QStringLiteral("");
}

qsizetype optionIndex(const QStringList& args, qsizetype from, QChar shortName, const QString& longName,
                      qsizetype* offset)
{
    return optionIndexIn(args, from, shortName, longName, offset);
}

// Words are split at any whitespace, with no quoting. The pass at i == size acts as a final blank,
// so "  a b" gives a and b.
QStringList blankSeparated(const QString& text)
{
    QStringList words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool blank = i == text.size() || text[i].isSpace();
        if (blank && start >= 0) {
            words.append(text.mid(start, i - start));
            start = -1;
        } else if (!blank && start < 0) {
            start = i;
        }
    }
    return words;
}

bool containsAny(const QString& text, std::initializer_list<const char*> needles)
{
    for (const char* needle : needles) {
        if (text.contains(QLatin1String(needle)))
            return true;
    }
    return false;
}

// Collects every '…', "…" and `…` text in code, each running to the next matching quote or, when
// unclosed, to the end. Inside it, a backslash keeps the next character as written, except \n,
// which becomes a newline. afterWriteArrow marks a literal after a single >, past blanks, but not
// one after >>. joinsPrevious marks a literal parted from the one before only by blanks, commas,
// brackets, parentheses or +, as in "a" + "b".
std::vector<Literal> stringLiterals(const QString& code)
{
    std::vector<Literal> literals;
    qsizetype lastEnd = -1;
    for (qsizetype i = 0; i < code.size();) {
        const QChar quote = code[i];
        if (quote != QLatin1Char('\'') && quote != QLatin1Char('"') && quote != QLatin1Char('`')) {
            ++i;
            continue;
        }
        Literal literal;
        literal.backquoted = quote == QLatin1Char('`');
        qsizetype before = i - 1;
        while (before >= 0 && (code[before] == QLatin1Char(' ') || code[before] == QLatin1Char('\t')))
            --before;
        literal.afterWriteArrow = before >= 0 && code[before] == QLatin1Char('>')
            && (before == 0 || code[before - 1] != QLatin1Char('>'));
        if (lastEnd >= 0) {
            literal.joinsPrevious = true;
            for (qsizetype k = lastEnd; k < i && literal.joinsPrevious; ++k)
                literal.joinsPrevious = QStringLiteral(" \t\r,[]()+").contains(code[k]);
        }
        qsizetype j = i + 1;
        while (j < code.size() && code[j] != quote) {
            if (code[j] == QLatin1Char('\\') && j + 1 < code.size()) {
                literal.text += code[j + 1] == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : code[j + 1];
                j += 2;
                continue;
            }
            literal.text += code[j++];
        }
        i = j + 1;
        lastEnd = i;
        literals.push_back(std::move(literal));
    }
    return literals;
}

} // namespace shell_reading
