#pragma once

#include "ai/SecretForms.h"

#include <QList>
#include <QStringView>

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
// at once, so the time is linear in the text's length.
class SecretReveals
{
public:
    static QList<SecretForms::Span> find(QStringView text);

    // Whether a file's name says it holds credentials.
    static bool namesCredentialFile(QStringView path);
};
