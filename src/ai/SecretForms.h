#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// Finds the secrets a terminal shows, by principle rather than by example,
// beyond the three basic patterns of AIContextBuilder:
//
// - by label: the value of any key, option, flag, table column or
//   positional slot whose name's last word says password, passphrase,
//   secret, token, key, auth, credential, cookie, session, psk or private
//   (env files, INI, YAML with its next lines and block scalars, JSON with
//   arrays and values on the next line, SQL, command lines, tables,
//   cookies, .pgpass, a password fed to a reader such as `sudo -S`);
// - by shape: tokens whose prefix says what they are (one row each of
//   tokenPrefixes()), JSON web tokens, every private-key armour, URL
//   credentials, password hashes;
// - by randomness: a long run of mixed letters and digits that is no hex
//   digest, UUID or other public form, also one hard-wrapped over lines.
//
// Settings named after a secret (max_tokens, TOKEN_EXPIRY), values that are
// code or references ($VAR, os.environ.get(…)) and public material (SSH
// public keys, fingerprints, certificates, checksums) stay.
//
// The password options and slots of commands, wherever a command stands on
// a line, are CommandLineSecrets' part of the scan.
//
// Every rule reads the text once, line by line, anchored on literals: the
// time is linear in the text's length.
class SecretForms
{
public:
    // A part of the text to replace: [start, end).
    struct Span
    {
        qsizetype start = 0;
        qsizetype end = 0;
    };

    // A token that announces itself by its first characters.
    struct TokenPrefix
    {
        QString name;
        QString prefix;
        QString bodyCharacters; // the characters of the rest, as ranges: "A-Za-z0-9_"
        int minimumBody = 0;
        QString example;        // a made-up token of this kind
    };

    static const QList<TokenPrefix>& tokenPrefixes();

    // The secrets of the text, in no particular order; spans may overlap.
    static QList<Span> find(QStringView text);

    // How strongly a label names a secret, judged by its last word.
    enum class Label { none, weak, strong };
    static Label label(QStringView name);
    // Whether a run of token characters reads as random (a key, a token)
    // rather than as a word, a path, a version, a hex digest or a UUID.
    static bool looksRandom(QStringView token);
    // A value that is no secret though its label names one: empty, a
    // switch, a mask, a placeholder, a reference, a path or code.
    static bool isHarmlessValue(QStringView value);
    // Whether a name holds part of a secret's word anywhere: a quick test
    // before a name is taken apart.
    static bool mayNameSecret(QStringView name);
    // Whether a value reads as a secret by itself (letters mixed with
    // digits, a symbol, a long run), not as a word, a number or a title.
    static bool valueLooksSecret(QStringView value);
};

Q_DECLARE_TYPEINFO(SecretForms::Span, Q_PRIMITIVE_TYPE);
