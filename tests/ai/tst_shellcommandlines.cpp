// The command reader reads a command line as bash runs it. Each construct
// is checked twice: bash itself runs a form of it with `touch MARKER`
// standing in for the harmful command (in a temporary folder), and the
// reader must find that command exactly where bash ran it; the harmful form
// itself is only ever read, and must be held back by the safety rules.

#include "ai/CommandSafetyRules.h"
#include "ai/ShellCommandLines.h"
#include "ai/ShellSyntax.h"
#include "support/TestEnvironment.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString rowName(const QString& text)
{
    return QString(text).replace(QLatin1Char('\n'), QLatin1String("\\n")).left(120);
}

// Whether the reader finds `words` as one of the commands that run.
bool readsCommand(const QString& text, const QStringList& words)
{
    const ShellCommandLines::Reading reading = ShellCommandLines::read(text);
    for (const ShellCommandLines::Command& command : reading.commands) {
        if (command.words == words)
            return true;
    }
    return false;
}

} // namespace

class ShellCommandLinesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A script with `touch MARKER` standing in, whether bash runs it, and
    // whether the reader reads it as run (where shells differ, as the
    // stricter one does).
    void readAsBashRuns_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<bool>("read");
        const auto row = [](const char* script, bool runs, std::optional<bool> read = std::nullopt) {
            const QString text = QString::fromUtf8(script);
            QTest::newRow(qPrintable(rowName(text))) << text << runs << read.value_or(runs);
        };
        // Case patterns: their ")" ends no substitution.
        row("echo \"$(case x in x) touch MARKER;; esac)\"", true);
        row("echo $(case y in (x|y) touch MARKER;; esac)", true);
        row("echo \"$(for i in 1; do case $i in 1) echo one;; *) echo other;; esac; done; touch MARKER)\"", true);
        // $'…' with bash's escapes decoded.
        row("sh -c $'echo hi\\ntouch MARKER'", true);
        row("bash -c $'\\x74ouch MARKER'", true);
        row("bash -c $'\\164ouch MARKER'", true);
        row("bash -c $'\\u0074ouch MARKER'", true);
        row("bash -c $'echo hi\\cJtouch MARKER'", true);
        row("bash -c $'echo \\'hi\\'; touch MARKER'", true);
        // Function bodies and coprocesses.
        row("function f { touch MARKER; }; f", true);
        row("f() { touch MARKER; }; f", true);
        row("f() ( touch MARKER ); f", true);
        row("coproc touch MARKER; wait", true);
        row("coproc w { touch MARKER; }; wait", true);
        // Here-documents end where bash ends them.
        row("cat <<EOF\nEO\\\nF\ntouch MARKER\nEOF", true);
        row("cat <<'EOF'\nEO\\\nF\ntouch MARKER\nEOF", false);
        row("cat <<'EOF'\nx \\\nEOF\ntouch MARKER", true);
        row("cat <<EOF\nx \\\nEOF\ntouch MARKER\nEOF", false);
        row("cat <<EOF\nEOF \ntouch MARKER\nEOF", false);
        row("cat <<EOF\n EOF\ntouch MARKER\nEOF", false);
        row("cat <<EOF\n\tEOF\ntouch MARKER\nEOF", false);
        row("cat <<-EOF\n\tEOF\ntouch MARKER\nEOF", true);
        row("cat <<E\"O\"F\nEOF\ntouch MARKER\nEOF", true);
        row("cat <<E\\OF\nEOF\ntouch MARKER\nEOF", true);
        row("sh <<EOF\n$(echo touch MARKER)\nEOF", true);
        row("echo \"$(cat <<EOF\n)\nEOF\n)\"; touch MARKER", true);
        // The literal output of a substitution handed to a shell.
        row("eval \"$(echo 'touch MARKER')\"", true);
        row("sh -c \"$(printf 'touch %s' MARKER)\"", true);
        row("sh -c \"$(printf '%s\\n' 'echo hi' 'touch MARKER')\"", true);
        row("bash <(echo touch MARKER)", true);
        row("source <(echo touch MARKER)", true);
        row("bash < <(echo touch MARKER)", true);
        row("$(echo touch MARKER)", true);
        row("$(echo -e 'touch\\x20MARKER')", true);
        row("$(echo -ne touch MARK; echo ER)", true);
        row("echo `echo \\`touch MARKER\\``", true);
        row("sh -c \"`printf 'touch MARKER'`\"", true);
        // Loops: the body with the variable standing for each item.
        row("for f in MARKER; do touch \"$f\"; done", true);
        row("for f in x MARKER\ndo\n  touch ${f}\ndone", true);
        row("for c in 'touch MARKER'; do $c; done", true);
        // Every command of a ( … ) or { … } writes into the pipe after it,
        // redirections after ( … ) are the subshell's, a | (b) pipes into
        // the subshell, and && binds looser than |.
        row("(echo MARKER; echo) | xargs touch", true);
        row("{ echo MARKER; echo; } | xargs touch", true);
        row("(echo MARKER) 2>/dev/null | xargs touch", true);
        row("{ echo MARKER; } 2>&1 | xargs touch", true);
        row("(echo 'touch MARKER'; echo) | sh", true);
        row("{ echo 'touch MARKER'; echo :; } | bash", true);
        row("echo MARKER | (xargs touch)", true);
        row("echo 'touch MARKER' | (bash)", true);
        row("echo MARKER && echo | xargs touch", false);
        row("(echo MARKER); (echo) | xargs touch", false);
        row("(echo MARKER) && (echo) | xargs touch", false);
        row("{ function f { echo MARKER; }; echo; } | xargs touch", false);
        // A pipe goes on over a line break, into ( or { on a line of its own.
        row("echo 'touch MARKER' |\n  sh", true);
        row("echo MARKER | (\n  xargs touch\n)", true);
        row("echo MARKER | {\n  xargs touch\n}", true);
        // Comments: bash runs nothing after #; an interactive zsh prompt,
        // where # starts no comment, runs it.
        row("echo hi # later; touch MARKER", false, true);
        row("echo hi # it's late\ntouch MARKER", true);
        row("echo hi#; touch MARKER", true);
    }

    void readAsBashRuns()
    {
        QFETCH(QString, script);
        QFETCH(bool, runs);
        QFETCH(bool, read);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess bash;
        bash.setWorkingDirectory(dir.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), dir.path());
        bash.setProcessEnvironment(environment);
        bash.start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
        QVERIFY(bash.waitForFinished(10000));
        QCOMPARE(QFileInfo::exists(dir.filePath(QStringLiteral("MARKER"))), runs);
        QCOMPARE(readsCommand(script, {QStringLiteral("touch"), QStringLiteral("MARKER")}), read);
    }

    // The harmful forms of the same constructs, as the safety check judges them.
    void harmfulForms_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("rule"); // empty: runs at once
        const auto row = [](const char* command, const char* rule) {
            const QString text = QString::fromUtf8(command);
            QTest::newRow(qPrintable(rowName(text))) << text << QString::fromLatin1(rule);
        };
        const char* home = "delete-system-or-home";
        row("echo \"$(case x in x) rm -rf ~;; esac)\"", home);
        row("echo $(case y in (x|y) rm -rf ~;; esac)", home);
        row("echo \"$(for i in 1; do case $i in 1) :;; esac; done; rm -rf ~)\"", home);
        row("sh -c $'echo hi\\nrm -rf ~'", home);
        row("bash -c $'\\x72m -rf ~'", home);
        row("bash -c $'\\162\\155 -rf ~'", home);
        row("bash -c $'\\u0072m -rf /'", home);
        row("bash -c $'echo hi\\cJrm -rf ~'", home);
        row("function f { rm -rf ~; }; f", home);
        row("f() { rm -rf ~; }; f", home);
        row("coproc rm -rf ~", home);
        row("coproc w { rm -rf ~; }", home);
        row("cat <<EOF\nEO\\\nF\nrm -rf ~\nEOF", home);
        row("cat <<'EOF'\nEO\\\nF\nrm -rf ~\nEOF", "");
        row("cat > notes.txt <<EOF\nEOF \nrm -rf ~\nEOF", "");
        row("cat > notes.txt <<EOF\n\tEOF\nrm -rf ~\nEOF", "");
        row("cat <<-EOF\n\tEOF\nrm -rf ~\nEOF", home);
        row("sh <<EOF\n$(echo rm -rf ~)\nEOF", home);
        row("eval \"$(echo 'rm -rf ~')\"", home);
        row("sh -c \"$(printf 'rm -rf %s\\n' '~')\"", home);
        row("bash <(echo 'rm -rf ~')", home);
        row(". <(echo 'rm -rf ~')", home);
        row("bash < <(echo 'rm -rf ~')", home);
        row("$(echo rm -rf) ~", home);
        row("rm $(echo -rf ~)", home);
        row("echo `echo \\`rm -rf ~\\``", home);
        row("for d in home etc; do rm -rf \"/$d\"; done", home);
        row("for u in ~; do rm -rf $u; done", home);
        row("for c in 'rm -rf ~' 'ls'; do $c; done", home);
        row("for d in /srv/a /srv/b; do rm -rf \"$d\"; done", "recursive-delete");
        row("for f in /etc/*.conf; do rm \"$f\"; done", "delete-system-file");
        row("for k in /etc/ssh/ssh_host_*; do\n  sudo rm -f \"$k\"\ndone", "delete-system-file");
        row("for f in passwd shadow; do chmod 000 /etc/$f; done", "system-file-permissions");
        row("while read -r d; do rm -rf \"$d\"; done < dirs.txt", "recursive-delete");
        row("(echo ~; echo) | xargs rm -rf", home);
        row("{ echo ~; echo; } | xargs rm -rf", home);
        row("(echo ~) 2>/dev/null | xargs rm -rf", home);
        row("(echo 'rm -rf ~'; echo) | sh", home);
        row("echo 'rm -rf ~' | (bash)", home);
        row("echo ~ && echo /srv/a | xargs rm -rf", "recursive-delete");
        row("(echo ~); (echo /srv/a) | xargs rm -rf", "recursive-delete");
        // A cd inside ( … ) ends with it, also where another ( … ) follows.
        row("(cd / && rm -rf *)", home);
        row("(cd /; ls) && (rm -rf *)", "recursive-delete");
        row("(\n  cd /\n)\nrm -rf *", "recursive-delete");
        row("echo 'rm -rf ~' |\n  bash", home);
        row("x=$(rm -rf ~)", home);
        row("echo $(( $(rm -rf ~) ))", home);
        row("[[ -n $(rm -rf ~) ]]", home);
        row("echo ${x:-$(rm -rf ~)}", home);
        row("cat <<EOF\n$(rm -rf ~)\nEOF", home);
        row("cat <<'EOF'\n$(rm -rf ~)\nEOF", "");
        row("echo \"$(echo ')'; rm -rf ~)\"", home);
        row("echo '$(rm -rf ~)'", "");
        row("rm -rf ~ # comment", home);
        row("ls # $(rm -rf ~)", home);
        row("git log --oneline # show history", "");
        row("echo hi; # rm -rf ~", "");
        row("case \"$1\" in start) systemctl start web;; stop) echo no;; esac", "");
        row("echo '# not a comment'; ls", "");
        // At an interactive zsh prompt # starts no comment.
        row("git status # later; git clean -fdx", "git-clean");
        row("ls #; rm -rf ~", home);
        // "help" asks for help only as the first operand; builtins take no --help.
        row("git branch -D help", "discard-git-work");
        row("kubectl delete namespace help", "cluster-delete-all");
        row("kill -9 -1 --help", "kill-every-process");
        row("git help branch", "");
        row("kubectl help delete", "");
        row("/bin/kill --help", "");
    }

    void harmfulForms()
    {
        QFETCH(QString, command);
        QFETCH(QString, rule);
        const std::optional<CommandSafetyRules::Rule> match = CommandSafetyRules::match(command);
        QCOMPARE(match ? match->id : QString(), rule);
        // As root, without sudo, it is judged the same.
        static const QRegularExpression sudo(QStringLiteral("\\bsudo\\s+"));
        if (command.contains(sudo)) {
            const std::optional<CommandSafetyRules::Rule> asRoot = CommandSafetyRules::match(QString(command).remove(sudo));
            QCOMPARE(asRoot ? asRoot->id : QString(), rule);
        }
    }

    // What the reader hands the rules: loop bodies with the loop variable
    // standing for the list's items (a glob stays a word), and substitutions
    // of literal text as the text they write.
    void commandsRead_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        const auto row = [](const char* text, QStringList words) {
            QTest::newRow(qPrintable(rowName(QString::fromUtf8(text)))) << QString::fromUtf8(text) << words;
        };
        row("for f in /etc/*.conf; do rm \"$f\"; done", {"rm", "/etc/*.conf"});
        row("for f in a /etc/passwd; do\n  sudo chmod 000 \"${f}\"\ndone", {"chmod", "000", "/etc/passwd"});
        row("select f in /boot/*; do rm -f $f; break; done", {"rm", "-f", "/boot/*"});
        row("for i in 1 2; do for f in /etc/ssh/ssh_host_*; do rm $f; done; done", {"rm", "/etc/ssh/ssh_host_*"});
        row("rm -rf \"$(echo /var/lib)\"/dpkg", {"rm", "-rf", "/var/lib/dpkg"});
        row("cat <<EOF | sh\nrm -rf $(printf '%s' /srv)\nEOF", {"rm", "-rf", "/srv"});
        // Brace expansion of words partly quoted; a quoted or escaped brace
        // or comma, and what a substitution writes, are text.
        row("mkdir -p \"/srv/app\"/{logs,tmp}", {"mkdir", "-p", "/srv/app/logs", "/srv/app/tmp"});
        row("mkdir -p '/srv/'{a,\"b c\"}", {"mkdir", "-p", "/srv/a", "/srv/b c"});
        row("mkdir \"{a,b}\" \\{c,d} {e\",\"f} x$(echo {g,h}) $(echo '{i,j}')",
            {"mkdir", "{a,b}", "{c,d}", "{e,f}", "xg", "h", "{i,j}"});
        // What a pipeline prints, handed on by xargs.
        row("docker ps -q | xargs docker stop", {"docker", "stop", "$('docker' 'ps' '-q')"});
        row("pgrep -f 'my worker' | xargs -I{} kill {}", {"kill", "$('pgrep' '-f' 'my worker')"});
        // All of a compound command, however long the pipeline.
        row("(pgrep x; ls) 2>/dev/null | xargs kill", {"kill", "$(('pgrep' 'x'; 'ls') 2> '/dev/null')"});
        row("{ docker ps -q; ls; } | xargs docker stop", {"docker", "stop", "$('{' 'docker' 'ps' '-q'; 'ls'; '}')"});
        row("a | (b; (c)) | xargs kill", {"kill", "$('a' | ('b'; ('c')))"});
        row("(a) && (b) | xargs kill", {"kill", "$(('b'))"});
        row("a && b | xargs kill", {"kill", "$('b')"});
        row("a | b | c | d | e | f | g | h | i | j | xargs kill",
            {"kill", "$('a' | 'b' | 'c' | 'd' | 'e' | 'f' | 'g' | 'h' | 'i' | 'j')"});
    }

    // Brace expansion as bash expands it (printf shows its words): a list
    // may have quoted items and a quoted text around it, a sequence with
    // any quoted part stays text, and quoted braces and commas are text.
    void bracesAsBashExpands_data()
    {
        QTest::addColumn<QString>("word");
        for (const char* word :
             {"{'1'..3}", "{1..'3'}", "x{\"1..3\"}y", "{1\\..3}", "{a..c..'2'}", "{$'1'..3}", "{\"\"1..3}", "{1..3\"\"}",
              "{a,b}{'1'..2}", "{'a',b}", "{a,\"b c\"}", "'p'{a,b}'s'", "{'',a}", "{a,''}", "pre{\"\",x}post", "{$'a',b}",
              "''{1..3}", "{1..3}''", "{1..3}{'a',b}", "{'1..3',x}", "{x,'{1..3}'}", "{\"a,b\"}", "\"{\"a,b}",
              "{a\\,b}", "{01..3}"})
            QTest::newRow(word) << QString::fromUtf8(word);
    }

    void bracesAsBashExpands()
    {
        QFETCH(QString, word);
        QProcess bash;
        bash.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("printf '[%s]' ") + word});
        QVERIFY(bash.waitForFinished(10000));
        const ShellCommandLines::Reading reading = ShellCommandLines::read(QStringLiteral("printf x ") + word);
        QCOMPARE(reading.commands.size(), size_t(1));
        QString read;
        for (const QString& expanded : reading.commands.front().words.mid(2))
            read += QLatin1Char('[') + expanded + QLatin1Char(']');
        QCOMPARE(read, QString::fromUtf8(bash.readAllStandardOutput()));
    }

    void commandsRead()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QVERIFY2(readsCommand(text, words), qPrintable(words.join(QLatin1Char(' '))));
    }

    // Terminal text read by the places of its words: quoted strings and
    // substitutions as bash reads them, with what a terminal line needs
    // besides (prose's apostrophes, SQL's doubled quotes, a backquote and a
    // bare substitution as operators, a stray quote that must not hide the
    // rest of the line). Each word as it stands, and its text: inside the
    // quotes of a word that is one quoted string.
    void terminalWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("plain"); // read with plain strings
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QStringList>("texts");
        const auto row = [](const char* text, QStringList words, QStringList texts, bool plain = false) {
            QTest::addRow("%s%s", plain ? "plain: " : "", text) << QString::fromUtf8(text) << plain << words << texts;
        };
        row("sshpass -p $'it\\'s a pw' ssh h", {"sshpass", "-p", "$'it\\'s a pw'", "ssh", "h"},
            {"sshpass", "-p", "it\\'s a pw", "ssh", "h"});
        row("echo \"$(mysql -e \"select 1\" -pX)\" done", {"echo", "\"$(mysql -e \"select 1\" -pX)\"", "done"},
            {"echo", "$(mysql -e \"select 1\" -pX)", "done"});
        row("x=\"${PW:-`cat \"a b\"`}\"", {"x=\"${PW:-`cat \"a b\"`}\""}, {"x=\"${PW:-`cat \"a b\"`}\""});
        row("it doesn't work: mysql -pX", {"it", "doesn't", "work:", "mysql", "-pX"},
            {"it", "doesn't", "work:", "mysql", "-pX"});
        row("why does `mysql -pX` fail", {"why", "does", "`", "mysql", "-pX", "`", "fail"},
            {"why", "does", "`", "mysql", "-pX", "`", "fail"});
        row("x=$(ls -l) a||b 2>&1", {"x=$", "(", "ls", "-l", ")", "a", "||", "b", "2", ">", "&", "1"},
            {"x=$", "(", "ls", "-l", ")", "a", "||", "b", "2", ">", "&", "1"});
        row("'it''s here' x", {"'it''s here'", "x"}, {"it''s here", "x"});
        row("echo 'never closed here", {"echo", "'never closed here"}, {"echo", "'never closed here"});
        row("a \"$(b\" c", {"a", "\"$(b\"", "c"}, {"a", "$(b", "c"});
        row("sh -c $'rm \\'; x 'a b'", {"sh", "-c", "$'rm \\'", ";", "x", "'a b'"},
            {"sh", "-c", "$'rm \\'", ";", "x", "a b"});
        row("x=\"$(a \" -p X \" b)\"", {"x=\"$(a \" -p X \" b)\""}, {"x=\"$(a \" -p X \" b)\""});
        row("x=\"$(a \" -p X \" b)\"", {"x=\"$(a \"", "-p", "X", "\" b)\""}, {"x=\"$(a \"", "-p", "X", " b)"}, true);
        row("p $'it\\'s' x", {"p", "$'it\\'s' x"}, {"p", "$'it\\'s' x"}, true);
    }

    void terminalWords()
    {
        QFETCH(QString, text);
        QFETCH(bool, plain);
        QFETCH(QStringList, words);
        QFETCH(QStringList, texts);
        shell_reading::TerminalText reading;
        reading.plainStrings = plain;
        QList<shell_reading::TextWord> read;
        shell_reading::readWords(text, 0, text.size(), reading, read);
        QStringList readWords;
        QStringList readTexts;
        for (const shell_reading::TextWord& word : std::as_const(read)) {
            readWords << text.mid(word.start, word.end - word.start);
            readTexts << text.mid(word.innerStart, word.innerEnd - word.innerStart);
        }
        QCOMPARE(readWords, words);
        QCOMPARE(readTexts, texts);
    }

    // What the reader cannot read to its end still says why.
    void unreadable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("why");
        QTest::newRow("case never closed in $(") << QStringLiteral("echo \"$(case x in x) ls;;\"") << "never closed";
        QTest::newRow("$'…' never closed") << QStringLiteral("sh -c $'rm \\'") << "quote";
        QTest::newRow("${ never closed") << QStringLiteral("echo ${HOME") << "never closed";
        QTest::newRow("substitutions 100 deep")
            << QStringLiteral("echo ") + QStringLiteral("$(echo ").repeated(100) + QStringLiteral(")").repeated(100)
            << "nested";
        QTest::newRow("${ 10,000 deep") << QStringLiteral("echo ") + QStringLiteral("${x:-").repeated(10000) << "nested";
        QTest::newRow("$(( 20,000 deep") << QStringLiteral("$((").repeated(20000) << "nested";
        QTest::newRow("\"${ 10,000 deep") << QStringLiteral("\"${x:-").repeated(10000) << "nested";
        QString words;
        for (int k = 0; k < 100; ++k)
            words += QStringLiteral(" /srv/%1").arg(k);
        QTest::newRow("loop over 100 words") << QStringLiteral("for f in%1; do rm $f; done").arg(words) << "loop";
        QTest::newRow("5,000 xargs in one pipeline")
            << QStringLiteral("a") + QStringLiteral(" | xargs a").repeated(5000) << "xargs reads pipelines";
        QTest::newRow("2,500 subshells, each writing")
            << QStringLiteral("(echo xxxxxxxx; ").repeated(2500) + QStringLiteral("echo y")
                   + QStringLiteral(")").repeated(2500) + QStringLiteral(" | xargs kill")
            << "compound commands write";
        QTest::newRow("loop body of 20,000 words")
            << QStringLiteral("for f in a b; do echo") + QStringLiteral(" $f").repeated(20000) + QStringLiteral("; done")
            << "loops";
    }

    void unreadable()
    {
        QFETCH(QString, text);
        QFETCH(QString, why);
        const QString reason = ShellCommandLines::read(text).unreadable;
        QVERIFY2(reason.contains(why), qPrintable(reason));
    }
};

BRISVANE_TEST_MAIN(ShellCommandLinesTest)
#include "tst_shellcommandlines.moc"
