#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The common ways a secret shows up in a terminal, beyond the three basic
// patterns (a password-like word with "=" or ":", a PEM block whose BEGIN
// names a key type, a long base64 run). Each form is tried after those, in
// table order, on text they have already redacted: a form may therefore meet
// "[REDACTED]" inside a secret it recognises and takes it in.
//
// Where a form has a telling label (an option, a header name, a key in a
// config file, a URL's user name) the label stays and only the secret is
// replaced, so the model still reads what the line was about.
class SecretForms
{
public:
    struct Form
    {
        QString name;
        QRegularExpression pattern;
        // Real text the form must find a secret in, and near misses it must
        // leave alone; the tests read both.
        QStringList matches;
        QStringList keeps;
    };

    static const QList<Form>& all();
    static QList<QRegularExpression> patterns();
};
