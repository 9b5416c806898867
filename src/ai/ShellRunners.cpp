/*
 * Peels the programs that run a command or a script their own way: shells, find's actions, xargs,
 * GNU parallel, chroot, containers, crontab, tmux and language interpreters. Each peeler works out
 * the command or script that would run and feeds it back through peelWords, readScript, readInput,
 * scriptWord or addCommand, so the result lands in `reading`. State is shared through the reader.
 * inRoot swaps m_root and m_dir for the length of one peeling and then puts them back.
 * producerWord charges its substitutions to m_listedLength. oneLiner raises m_guessing while it
 * reads script text it only guesses at. Per-item expansions stop at maxExpansions, and failed
 * reports the cut.
 */
#include "ai/ShellReader.h"

#include <QSet>

#include <algorithm>

// The peeling of the programs that run a command or a script their own way.
namespace shell_reading {

// A shell: the script it runs with -c, or what it reads on its input.
void ShellReader::shellScript(const QStringList& args, const Input& input, int depth)
{
    // sh's entry in the program table says where the script is handed on: a -c word, a script
    // file, or the standard input; any other kind reads nothing.
    const Handed handed = handedOn(*programNamed(QStringLiteral("sh")), args);
    switch (handed.kind) {
    case Handed::script:
        scriptWord(args[handed.at], depth, input);
        break;
    case Handed::file:
        // A file argument that holds a download marks the reading before its text is looked for,
        // so the mark stays even when readScriptFile cannot read the file.
        if (holdsDownload(args[handed.at]))
            reading.runsDownload = true;
        readScriptFile(args[handed.at], depth); // <(echo …)
        break;
    case Handed::input:
        readInput(input, depth);
        break;
    default:
        break;
    }
}

// find's -exec commands and -delete, with "{}" standing for the start
// folders when no test narrows what is found.
void ShellReader::findActions(const QStringList& args, const QStringList& redirects, int depth)
{
    // Options that leave the set of found files as it is; -delete is listed too, though the loop's
    // own branch catches it first.
    static const QSet<QString> globalOptions{
        QStringLiteral("-depth"), QStringLiteral("-d"), QStringLiteral("-xdev"), QStringLiteral("-mount"),
        QStringLiteral("-follow"), QStringLiteral("-noleaf"), QStringLiteral("-daystart"),
        QStringLiteral("-ignore_readdir_race"), QStringLiteral("-warn"), QStringLiteral("-nowarn"),
        QStringLiteral("-print"), QStringLiteral("-print0"), QStringLiteral("-delete")};
    static const QSet<QString> optionsWithValue{QStringLiteral("-maxdepth"), QStringLiteral("-mindepth"),
                                                QStringLiteral("-regextype")};
    // Tests that let everything through: a name pattern of wildcards
    // alone, or a file type.
    static const QSet<QString> nameTests{QStringLiteral("-name"), QStringLiteral("-iname"),
                                         QStringLiteral("-path"), QStringLiteral("-ipath"),
                                         QStringLiteral("-wholename"), QStringLiteral("-iwholename")};
    static const QSet<QString> execActions{QStringLiteral("-exec"), QStringLiteral("-execdir"),
                                           QStringLiteral("-ok"), QStringLiteral("-okdir")};
    // findStarts collects the start folders and leaves i at the first word after them, where the
    // tests and actions begin.
    qsizetype i = 0;
    const QStringList starts = ShellCommandLines::findStarts(args, &i);

    bool narrowed = false;
    std::vector<QStringList> execs;
    bool deletes = false;
    for (; i < args.size(); ++i) {
        const QString& word = args[i];
        if (execActions.contains(word)) {
            QStringList exec;
            // An action's words run up to ";" or "+", and the loop's ++i steps over that
            // terminator; without a terminator the action takes every word that is left.
            for (++i; i < args.size() && args[i] != QLatin1String(";") && args[i] != QLatin1String("+"); ++i)
                exec.append(args[i]);
            execs.push_back(exec);
        } else if (word == QLatin1String("-delete")) {
            deletes = true;
        } else if (optionsWithValue.contains(word) || word == QLatin1String("-type")
                   || word == QLatin1String("-xtype")) {
            // The value of such an option, or of a file type, is skipped, so "-type f" does not
            // mark the search as narrowed.
            ++i;
        } else if (nameTests.contains(word) && i + 1 < args.size() && ShellCommandLines::matchesEverything(args[i + 1])) {
            ++i;
        } else if (!globalOptions.contains(word)) {
            // Any other word narrows the search, whether it is a test, an operator or a word the
            // sets do not know.
            narrowed = true; // a test such as -name, -size or -mtime
        }
    }
    // find /tmp -exec rm -rf {} \; reads as rm -rf /tmp, and find /tmp -mtime +3 -delete reads as
    // rm -r {}: a narrowed search deletes an unknown part, kept as the literal "{}".
    const QStringList found = narrowed ? QStringList{QStringLiteral("{}")} : starts;
    for (const QStringList& exec : execs) {
        QStringList command;
        for (const QString& word : exec) {
            if (word == QLatin1String("{}"))
                command.append(found);
            else
                command.append(word);
        }
        // The actions get no input: they do not read the pipeline that find sits in.
        peelWords(command, redirects, {}, depth);
    }
    if (deletes)
        peelWords(QStringList{QStringLiteral("rm"), QStringLiteral("-r")} + found, redirects, {}, depth);
}

// The pipeline an input comes from as one word of its substitution,
// "$('docker' 'ps' '-q')", its words quoted as they were read and its
// subshells in their parentheses; null when it is not known, or when the
// substitutions made so far are too long (then the text is not read whole).
QString ShellReader::producerWord(const Input& input)
{
    if (!input.pipeFrom)
        return {};
    // Its length first, so that a long one costs no more than a count.
    const qsizetype left = maxListedLength - m_listedLength;
    // Counted from what the text below writes: 3 per command for its separator, plus 2 per
    // parenthesis it opens, plus each word with its two quotes and a space. The loop stops once
    // the count passes what is left, so an overlong pipeline costs little more than the room left.
    qsizetype size = 0;
    for (const SimpleCommand* command = input.pipeFrom; command != input.pipeTo && size <= left; ++command) {
        size += 3 + 2 * command->opens;
        for (const ShellWord& word : command->words)
            size += word.text.size() + 3;
    }
    // An empty range, with pipeFrom equal to pipeTo, gives null.
    if (size == 0)
        return {};
    if (size > left) {
        // Once the budget is spent it stays spent: left is then zero, so every later nonempty
        // pipeline fails too.
        m_listedLength = maxListedLength;
        failed(QStringLiteral("xargs reads pipelines longer than %1 characters in all").arg(maxListedLength));
        return {};
    }
    m_listedLength += size;
    QString script;
    script.reserve(size + 8);
    script += QLatin1String("$(");
    // For the first command, depth starts at its subshell level less its own opens, so no
    // parenthesis is closed before it.
    int depth = input.pipeFrom->subshell - input.pipeFrom->opens; // outside the first command's subshells
    int open = 0; // parentheses written and not closed yet
    for (const SimpleCommand* command = input.pipeFrom; command != input.pipeTo; ++command) {
        // The parentheses to close before a command are the previous level plus this command's
        // opens less its level, kept within those still open. For example, "(a) | (b)" has b at
        // level 1 opening 1 after a at level 1, which gives 1+1-1 = 1: close a's, then open b's.
        const int closes = std::clamp(depth + command->opens - command->subshell, 0, open);
        for (int k = 0; k < closes; ++k)
            script += QLatin1Char(')');
        open -= closes;
        // A command of redirections alone right after a closed subshell is that subshell's, so it
        // joins with a space, as in "(a; b) >out". Any other command gets " | " when piped in and
        // "; " otherwise.
        if (command != input.pipeFrom && !(closes > 0 && redirectsOnly(*command)))
            script += command->pipedIn ? QLatin1String(" | ") : QLatin1String("; ");
        else if (command != input.pipeFrom)
            script += QLatin1Char(' ');
        for (int k = 0; k < command->opens; ++k)
            script += QLatin1Char('(');
        open += command->opens;
        depth = command->subshell;
        for (const ShellWord& word : command->words) {
            if (&word != &command->words.front())
                script += QLatin1Char(' ');
            // Redirections go in as written, because quoting them would make them words. Every
            // other word is single-quoted, with each quote written as '\'', so it's becomes
            // 'it'\''s'.
            if (word.isRedirect) {
                script += word.text;
                continue;
            }
            script += QLatin1Char('\'');
            if (word.text.contains(QLatin1Char('\'')))
                script += QString(word.text).replace(QLatin1Char('\''), QLatin1String("'\\''"));
            else
                script += word.text;
            script += QLatin1Char('\'');
        }
    }
    // Closes what the last commands left open, then the "$(".
    for (; open > 0; --open)
        script += QLatin1Char(')');
    script += QLatin1Char(')');
    return script;
}

// xargs: the command with the words of its input, when they are known.
void ShellReader::xargs(const QStringList& args, const QStringList& redirects, const Input& input, int depth)
{
    const Program& program = *programNamed(QStringLiteral("xargs"));
    // next is the first word of the command after xargs' own options and their values.
    const qsizetype next = skipOptions(args, 1, program.withValue, program.longWithValue);
    QStringList command = args.mid(next);
    // With no command, xargs runs echo.
    if (command.isEmpty())
        command.append(QStringLiteral("echo"));
    QString replace = optionValue(args.mid(0, next), 1, QLatin1Char('I'), QStringLiteral("replace"));
    // -I names the placeholder, and a bare -i means "{}".
    if (replace.isNull() && hasShortOption(args, 1, next, QLatin1Char('i')))
        replace = QStringLiteral("{}");
    // Input with no known text, or a download, has no items to hand on.
    if (input.text.isNull() || input.download) {
        // What a pipeline prints, xargs hands on as `command $(pipeline)`
        // would: docker ps -q | xargs docker rm reads as docker rm $(docker ps -q).
        const QString listed = input.download ? QString() : producerWord(input);
        // With no producer known, the command is read without arguments. Without a placeholder,
        // the whole substitution becomes its last word. With a placeholder, the command is read as
        // written and read again with the substitution put in, when that changes any word.
        if (listed.isNull())
            peelWords(command, redirects, {}, depth);
        else if (replace.isEmpty())
            peelWords(command + QStringList{listed}, redirects, {}, depth);
        else {
            peelWords(command, redirects, {}, depth);
            QStringList one;
            for (const QString& word : command)
                one.append(QString(word).replace(replace, listed));
            if (one != command)
                peelWords(one, redirects, {}, depth);
        }
        return;
    }
    if (replace.isEmpty()) {
        // Known input without a placeholder: all its blank-separated words go to one run of the
        // command.
        peelWords(command + blankSeparated(input.text), redirects, {}, depth);
        return;
    }
    // With a placeholder, each nonempty line gives a run of its own: printf 'a\nb' | xargs -I % rm
    // % reads as rm a and rm b. Only the first maxExpansions lines are read, and the cut is
    // reported.
    const QStringList items = input.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (items.size() > maxExpansions)
        failed(QStringLiteral("xargs runs its command for more than %1 inputs").arg(maxExpansions));
    for (const QString& item : items.mid(0, maxExpansions)) {
        QStringList one;
        for (const QString& word : command)
            one.append(QString(word).replace(replace, item));
        peelWords(one, redirects, {}, depth);
    }
}

// GNU parallel: its command for each argument given after :::, or the
// arguments as commands.
void ShellReader::parallel(const QStringList& args, const Input& input, int depth)
{
    const Program& program = *programNamed(QStringLiteral("parallel"));
    const qsizetype next = skipOptions(args, 1, program.withValue, program.longWithValue);
    QStringList command;
    QStringList values;
    bool inValues = false;
    for (qsizetype i = next; i < args.size(); ++i) {
        // Any word starting with ":::" (":::", "::::", ":::+") switches to values, and the values
        // of every such group go to one list.
        if (args[i].startsWith(QLatin1String(":::"))) {
            inValues = true;
            continue;
        }
        (inValues ? values : command).append(args[i]);
    }
    // Without ":::", the values are the lines of the input, when its text is known.
    if (!inValues && !input.text.isNull())
        values = input.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (command.isEmpty()) {
        // With no command, each value is run as a command itself, so a download fed in without
        // ":::" is run.
        if (!inValues && input.download)
            reading.runsDownload = true;
        for (const QString& value : values.mid(0, maxExpansions))
            readScript(value, depth + 1);
    } else {
        const QString script = command.join(QLatin1Char(' '));
        // A command with no "{" takes all values at once: parallel rm ::: a b reads as "rm a b".
        // Any "{" reads the command once per value, and only "{}" is replaced.
        if (!script.contains(QLatin1Char('{'))) {
            readScript(script + QLatin1Char(' ') + values.join(QLatin1Char(' ')), depth + 1);
            return;
        }
        for (const QString& value : values.mid(0, maxExpansions))
            readScript(QString(script).replace(QLatin1String("{}"), value), depth + 1);
        // No values at all still reads the command as it is.
        if (values.isEmpty())
            readScript(script, depth + 1);
    }
    // Reported after the first maxExpansions values have been read.
    if (values.size() > maxExpansions)
        failed(QStringLiteral("parallel runs its command for more than %1 arguments").arg(maxExpansions));
}

// chroot and containers: the command with its paths turned into the
// host's.
void ShellReader::inRoot(const PathRoot& root, const QString& dir, const QStringList& command, const Input& input, int depth)
{
    // The outer root and folder are restored on return, so a root holds only for this command and
    // any nested chroot or container replaces it for its own length.
    const PathRoot outerRoot = m_root;
    const QString outerDir = m_dir;
    m_root = root;
    m_dir = dir;
    // With no command given, what the input holds is read as the script run inside.
    if (command.isEmpty())
        readInput(input, depth);
    else
        peelWords(command, {}, input, depth);
    m_root = outerRoot;
    m_dir = outerDir;
}

void ShellReader::chroot(const QStringList& args, const Input& input, int depth)
{
    // chroot's long options --userspec and --groups take values; the first operand is the new
    // root, and the words after it are the command.
    const qsizetype next = skipOptions(args, 1, {}, {QStringLiteral("userspec"), QStringLiteral("groups")});
    if (next >= args.size())
        return;
    const QString newRoot = ShellCommandLines::resolvedPath(args[next], m_dir);
    PathRoot root;
    // An absolute new root is mapped through the current root, so a chroot run inside a container
    // lands on the host folder mounted there. A result that is not absolute leaves every path
    // isolated.
    const QString host = newRoot.startsWith(QLatin1Char('/')) ? hostPath(newRoot) : newRoot;
    if (host.startsWith(QLatin1Char('/')))
        root.mounts.push_back({QStringLiteral("/"), host});
    else
        root.isolated = true;
    // Inside the new root the command starts at "/".
    inRoot(root, QStringLiteral("/"), args.mid(next + 1), input, depth);
}

// docker/podman run and exec, kubectl exec and the like.
void ShellReader::container(const QStringList& args, const Input& input, int depth)
{
    static const QSet<QString> engines{QStringLiteral("docker"), QStringLiteral("podman"),
                                       QStringLiteral("nerdctl")};
    const QString name = ShellCommandLines::baseName(args.first());
    const Program& program = *programNamed(name);
    // Skips the tool's global options and an optional "container" noun, as in docker container
    // run.
    qsizetype i = skipOptions(args, 1, program.withValue, program.longWithValue);
    if (i < args.size() && args[i] == QLatin1String("container"))
        ++i;
    const QString verb = args.value(i);
    PathRoot root;
    // Inside a container, only mounted paths lead to the host's.
    root.isolated = true;
    if (engines.contains(name) && (verb == QLatin1String("run") || verb == QLatin1String("exec"))) {
        const QStringList& longWithValue = containerOptionsWithValue();
        qsizetype k = i + 1;
        QString workdir;
        // Reads the options of run and exec up to the first operand or "--". "--opt=value" splits
        // at "=", and a listed long option takes the next word. In a short cluster, the first
        // letter that takes a value ends the cluster: its rest is the value, or the next word when
        // nothing follows, as -v/a:/b gives -v and /a:/b when v takes a value.
        while (k < args.size() && isOption(args[k]) && args[k] != QLatin1String("--")) {
            const QString& word = args[k];
            QString option = word;
            QString value;
            const qsizetype equals = word.indexOf(QLatin1Char('='));
            bool takesNext = false;
            if (word.startsWith(QLatin1String("--"))) {
                if (equals > 0) {
                    option = word.left(equals);
                    value = word.mid(equals + 1);
                } else if (longWithValue.contains(word.mid(2))) {
                    takesNext = true;
                }
            } else {
                for (qsizetype c = 1; c < word.size(); ++c) {
                    if (containerLettersWithValue().contains(word[c])) {
                        option = QLatin1Char('-') + word[c];
                        value = word.mid(c + 1);
                        takesNext = value.isEmpty();
                        break;
                    }
                }
            }
            if (takesNext)
                value = args.value(++k);
            if (option == QLatin1String("-v") || option == QLatin1String("--volume")) {
                // -v /srv/data:/data mounts ("/data", host path of "/srv/data"); a named volume
                // such as data:/data has no absolute host part and maps nothing.
                const QStringList parts = value.split(QLatin1Char(':'));
                if (parts.size() >= 2 && parts[0].startsWith(QLatin1Char('/')))
                    root.mounts.push_back({parts[1], hostPath(parts[0])});
            } else if (option == QLatin1String("--mount")) {
                QString source;
                QString target;
                // --mount is comma-separated key=value fields; only source or src and target, dst
                // or destination matter, and the source must be absolute.
                for (const QString& field : value.split(QLatin1Char(','))) {
                    const QString key = field.section(QLatin1Char('='), 0, 0);
                    const QString fieldValue = field.section(QLatin1Char('='), 1);
                    if (key == QLatin1String("source") || key == QLatin1String("src"))
                        source = fieldValue;
                    else if (key == QLatin1String("target") || key == QLatin1String("dst")
                             || key == QLatin1String("destination"))
                        target = fieldValue;
                }
                if (source.startsWith(QLatin1Char('/')) && !target.isEmpty())
                    root.mounts.push_back({target, hostPath(source)});
            } else if (option == QLatin1String("-w") || option == QLatin1String("--workdir")) {
                workdir = value;
            }
            ++k;
        }
        // After the options and an optional "--" comes the image or container name, skipped by k +
        // 1; the words after it are the command run inside.
        if (k < args.size() && args[k] == QLatin1String("--"))
            ++k;
        // The image or the container, then its command.
        inRoot(root, workdir, args.mid(k + 1), input, depth);
        return;
    }
    // Other tools (kubectl exec and the like) run the words after "--"; without "--" nothing is
    // read.
    if (verb == QLatin1String("exec") || (name == QLatin1String("multipass") && verb == QLatin1String("exec"))) {
        const qsizetype dashes = args.indexOf(QStringLiteral("--"), i);
        if (dashes < 0)
            return;
        if (name == QLatin1String("multipass"))
            root.isolated = false; // a whole machine of its own
        inRoot(root, {}, args.mid(dashes + 1), input, depth);
    }
}

// crontab installing a table it reads on its input: each job's command.
void ShellReader::crontab(const QStringList& args, const Input& input, int depth)
{
    // -u takes a value; the one operand, when present, is the table file.
    const qsizetype next = skipOptions(args, 1, QStringLiteral("u"));
    // Only a table read on the input is known: no file operand, or "-".
    if (input.text.isNull() || (next < args.size() && args[next] != QLatin1String("-")))
        return;
    for (const QString& line : input.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = blankSeparated(line);
        // Blank lines, comments and VAR=value lines run nothing.
        if (fields.isEmpty() || fields.first().startsWith(QLatin1Char('#')) || isAssignment(fields.first()))
            continue;
        // "@reboot cmd" has one schedule field, and other lines have five: "0 3 * * * rm -rf /x"
        // runs "rm -rf /x".
        const qsizetype schedule = fields.first().startsWith(QLatin1Char('@')) ? 1 : 5;
        readScript(fields.mid(schedule).join(QLatin1Char(' ')), depth + 1);
    }
}

// tmux: the shell command of a new session, window or pane, of
// run-shell, and the keys typed into a pane.
void ShellReader::terminalMultiplexer(const QStringList& args, int depth)
{
    static const QSet<QString> runners{QStringLiteral("new-session"), QStringLiteral("new"),
                                       QStringLiteral("new-window"), QStringLiteral("neww"),
                                       QStringLiteral("split-window"), QStringLiteral("splitw"),
                                       QStringLiteral("respawn-pane"), QStringLiteral("respawnp"),
                                       QStringLiteral("respawn-window"), QStringLiteral("respawnw"),
                                       QStringLiteral("run-shell"), QStringLiteral("run"),
                                       QStringLiteral("send-keys"), QStringLiteral("send")};
    // tmux's global options -c, -f, -L, -S and -T take values; the next word must be a verb that
    // runs or types a command.
    const qsizetype verb = skipOptions(args, 1, QStringLiteral("cfLST"));
    if (verb >= args.size() || !runners.contains(args[verb]))
        return;
    // Skips the verb's own options, with their values, so the words left are the shell command.
    const qsizetype next = skipOptions(args, verb + 1, QStringLiteral("censtxyFlLbBwW"));
    QStringList words = args.mid(next);
    // For send-keys, the key names that press Enter are dropped and the rest is read as typed:
    // send-keys -t dev make Enter reads as "make".
    if (args[verb].startsWith(QLatin1String("send"))) {
        static const QSet<QString> keys{QStringLiteral("Enter"), QStringLiteral("C-m"), QStringLiteral("KPEnter"),
                                        QStringLiteral("C-j")};
        QStringList typed;
        for (const QString& word : std::as_const(words)) {
            if (!keys.contains(word))
                typed.append(word);
        }
        words = typed;
    }
    if (!words.isEmpty())
        readScript(words.join(QLatin1Char(' ')), depth + 1);
}

// An interpreter: its one-liner, or the program it reads on its input.
void ShellReader::interpreter(Language language, const QStringList& args, const Input& input, int depth)
{
    if (language == Language::none)
        return;
    // The letters that introduce code, the letters that take some other value, and the long
    // options that carry code, for this language.
    const auto [codeLetters, withValue, codeLong] = interpreterOptions(language);
    QStringList code;
    bool programFile = false;
    qsizetype i = 1;
    // deno runs code only through "deno eval"; any other deno command reads nothing here.
    if (ShellCommandLines::baseName(args.first()) == QLatin1String("deno")) {
        if (args.value(1) != QLatin1String("eval"))
            return;
        i = 2;
    }
    // Reads options up to "--" or the first operand. A long option carries code after "=" or in
    // the next word. In a short cluster, the first code letter takes the rest of the word, or the
    // next word, as code (-e'print 1' gives print 1). A letter that takes a value skips the next
    // word when it ends the cluster.
    for (; i < args.size(); ++i) {
        const QString& word = args[i];
        if (word == QLatin1String("--")) {
            ++i;
            break;
        }
        if (!isOption(word))
            break;
        if (word.startsWith(QLatin1String("--"))) {
            const QString option = word.mid(2).section(QLatin1Char('='), 0, 0);
            if (codeLong.contains(option)) {
                code.append(word.contains(QLatin1Char('=')) ? word.section(QLatin1Char('='), 1) : args.value(++i));
            }
            continue;
        }
        // A python cluster with an m runs a module, whose code is not in the line.
        if (language == Language::python && word.contains(QLatin1Char('m')))
            return; // runs a module
        if (language == Language::awk && word.startsWith(QLatin1String("-f")))
            programFile = true;
        for (qsizetype k = 1; k < word.size(); ++k) {
            if (codeLetters.contains(word[k])) {
                code.append(k + 1 < word.size() ? word.mid(k + 1) : args.value(++i));
                break;
            }
            if (withValue.contains(word[k])) {
                if (k + 1 == word.size())
                    ++i;
                break;
            }
        }
    }
    // With no code in the options, awk's first operand is its program. Other languages read their
    // input when there is no operand, or the operand is "-" or /dev/stdin. A file operand that
    // holds a download is marked.
    if (code.isEmpty() && !programFile) {
        const QString first = args.value(i);
        if (language == Language::awk) {
            if (i < args.size())
                code.append(first);
        } else if (i >= args.size() || first == QLatin1String("-") || first == QLatin1String("/dev/stdin")) {
            if (input.download)
                reading.runsDownload = true;
            if (!input.text.isNull())
                code.append(input.text);
        } else if (holdsDownload(first)) {
            reading.runsDownload = true;
        }
    }
    for (const QString& one : std::as_const(code)) {
        if (holdsDownload(one))
            reading.runsDownload = true;
        oneLiner(language, one, depth);
    }
}

// What a one-liner does that a shell would: the commands it hands to a
// shell, the trees it deletes and the absolute paths it writes.
void ShellReader::oneLiner(Language language, const QString& code, int depth)
{
    // The flags below test the code by substring anywhere in it, or the string literals one by
    // one.
    const std::vector<Literal> literals = stringLiterals(code);
    const bool backquotesRun = language == Language::perl || language == Language::ruby
        || language == Language::php;
    bool callsShell = containsAny(code, {"system", "popen", "exec", "spawn", "subprocess", "passthru",
                                         "proc_open", "Open3", "%x", "qx", "shell", "execute", "check_output",
                                         "check_call", "getoutput", "child_process"});
    // A literal naming a shell, such as a "bash" passed to a call, also counts as handing commands
    // to a shell.
    for (const Literal& literal : literals)
        callsShell = callsShell || isShellName(ShellCommandLines::baseName(literal.text));
    const bool deletesTree = containsAny(code, {"rmtree", "rm_rf", "rm_r", "remove_tree", "rmSync", "rimraf",
                                                "deleteRecursively", "rmdirSync", "fs.rm", "RemoveAll"})
        || (code.contains(QLatin1String("recursive")) && containsAny(code, {"unlink", "rm", "remove", "delete"}));
    bool writes = containsAny(code, {"write", "truncate", "copy", "move", "rename", "replace", "put_contents",
                                     "symlink"});
    for (const Literal& literal : literals) {
        // A file opened for writing: open(path, "w").
        writes = writes || literal.text == QLatin1String("w") || literal.text == QLatin1String("wb")
            || literal.text == QLatin1String("w+") || literal.text == QLatin1String("wt");
    }
    const bool deletesFiles = containsAny(code, {"unlink", "remove", "delete"});
    QString group;
    // Raised while reading guessed script text, so literals that do not read as commands are no
    // failure of the command.
    ++m_guessing;
    // Literals joined to the previous one form a group, read as one script when the code calls a
    // shell.
    const auto readGroup = [&] {
        if (callsShell && !group.isEmpty())
            readScript(group, depth + 1);
        group.clear();
    };
    for (const Literal& literal : literals) {
        // Backquotes in Perl, Ruby and PHP run their text as a command on their own.
        if (literal.backquoted && backquotesRun)
            readScript(literal.text, depth + 1);
        if (!literal.joinsPrevious)
            readGroup();
        group += (group.isEmpty() ? QString() : QStringLiteral(" ")) + literal.text;
        // When the code deletes, each nonempty literal is taken as a target; "HOME" stands for
        // "~".
        if ((deletesTree || deletesFiles) && !literal.text.isEmpty()) {
            const QString target = literal.text == QLatin1String("HOME") ? QStringLiteral("~") : literal.text;
            if (deletesTree)
                addCommand({QStringLiteral("rm"), QStringLiteral("-r"), target}, {});
            else
                addCommand({QStringLiteral("rm"), target}, {});
        }
        QString path = literal.text;
        bool overwrite = literal.afterWriteArrow;
        // A literal opening with ">" or "+>", but not ">>", is an open mode followed by the path:
        // ">/etc/hosts" gives "/etc/hosts", overwritten.
        if (path.startsWith(QLatin1String("+>")) || (path.startsWith(QLatin1Char('>')) && !path.startsWith(QLatin1String(">>")))) {
            path = path.mid(path.indexOf(QLatin1Char('>')) + 1).trimmed();
            overwrite = true;
        }
        // Only absolute or home paths are recorded, as a redirection with no command.
        if ((overwrite || writes) && (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('~'))))
            addCommand({}, {QStringLiteral(">"), path});
    }
    // Reads the last group, which no later literal closed.
    readGroup();
    --m_guessing;
}

} // namespace shell_reading
