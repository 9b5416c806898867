#pragma once

#include "ai/SecretForms.h"

#include <QList>
#include <QStringView>

#include <memory>

namespace outputlines {
class LineNotes;
}
namespace secretphrase {
class Reader;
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
// continue", "the password is incorrect") stays. Each line is read once,
// along the one pass of outputlines::LineNotes.
class SecretPhrases
{
public:
    SecretPhrases(QStringView text, outputlines::LineNotes& notes);
    ~SecretPhrases();

    // Line i of the notes, each from its message on, in their order.
    void readLine(int i);
    // What was found, in the order of the text, once every line was read.
    QList<SecretForms::Span>& finish();

private:
    std::unique_ptr<secretphrase::Reader> m_reader;
};
