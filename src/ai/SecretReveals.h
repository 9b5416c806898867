#pragma once

#include "ai/SecretForms.h"

#include <QList>
#include <QStringView>

#include <memory>

namespace outputlines {
class LineNotes;
}
namespace secretreveal {
class Reader;
}

// Secrets known by what shows them, whatever they look like: the output of
// a command whose words ask for a secret (a secret manager's read, a CLI's
// token command, a show-secrets option, a decrypt, a decode of a cluster
// secret, a print of a secret variable), and the content of a file shown by
// a name that says it holds credentials (/etc/ppp/chap-secrets,
// .vault-token, *.secrets, db-password.txt), and what an encoder or a hash
// makes of a literal echo feeds it. Every command of a line counts, as the
// command finder (ShellCommandFinder) finds it: after operators, in groups,
// bodies and substitutions, behind runners, in a quoted script. Such output
// is secret up to the next prompt, also where that prompt follows it on the
// same line, or to the end of the text; comment lines of a file stay.
//
// The programs and subcommands are rows of one table; each line is looked
// at once, along the one pass of outputlines::LineNotes (whose prompts and
// words it takes), so the time is linear in the text's length. A line is
// read as a command line as far as anyone types one, from its command's
// start and, on a longer line (output that a command line follows without
// a line break), from the first command that starts that far from its end.
class SecretReveals
{
public:
    SecretReveals(QStringView text, outputlines::LineNotes& notes);
    ~SecretReveals();

    // Line i of the notes, in their order.
    void readLine(int i);
    // What was found, in the order of the text, once every line was read.
    QList<SecretForms::Span>& finish();

    // Whether a file's name says it holds credentials.
    static bool namesCredentialFile(QStringView path);

private:
    std::unique_ptr<secretreveal::Reader> m_reader;
};
