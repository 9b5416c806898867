#pragma once

#include "ai/SecretForms.h"

#include <QList>
#include <QStringView>

namespace outputlines {
class LineNotes;
}

// Secrets given by the phrase around them rather than by a "label = value"
// pair:
//
// - prose that links a secret word to a value ("the root password has been
//   set to X", "Your temporary password is X", "… for user admin is: X");
// - device configuration keywords ("username admin secret 5 …",
//   "enable secret X", "snmp-server community X", "key-string 7 X");
// - what a user types into a session: FTP's and POP3's PASS, SMTP's AUTH
//   PLAIN and the answers after AUTH LOGIN, IMAP's LOGIN, and an expect
//   script's send after a password prompt;
// - a lone value on the line after one that announces it ("… the following
//   password to proceed:").
//
// Prose that only mentions a secret word ("enter your password to
// continue", "the password is incorrect") stays. Each line is read once.
class SecretPhrases
{
public:
    // The lines of `notes`, each read from its message on.
    static QList<SecretForms::Span> find(QStringView text, outputlines::LineNotes& notes);
};
