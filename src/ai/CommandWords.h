#pragma once

#include "ai/ShellCommandLines.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <vector>

// One simple command as the rules read its words: the program's name and
// its options and operands as the program itself would take them.
struct CommandWords
{
    const ShellCommandLines::Command& command;
    QString name; // the program's name, without its folder

    const QStringList& all() const { return command.words; }
    qsizetype size() const { return command.words.size(); }
    const QString& operator[](qsizetype i) const { return command.words[i]; }
    QString at(qsizetype i) const { return command.words.value(i); }

    // The program is one of these names (string literals). Compared in
    // line: every rule asks this of every command first.
    template <size_t... Sizes>
    bool is(const char (&... names)[Sizes]) const
    {
        return (sameName(name, names) || ...);
    }

    // `word` is the literal `text`, compared without a call.
    template <size_t Size>
    static bool sameName(const QString& word, const char (&text)[Size])
    {
        if (word.size() != qsizetype(Size - 1))
            return false;
        const QChar* c = word.constData();
        for (size_t k = 0; k + 1 < Size; ++k) {
            if (c[k].unicode() != char16_t(static_cast<unsigned char>(text[k])))
                return false;
        }
        return true;
    }

    // A long option (also written --name=value) or a short one, alone or
    // in a bundle of letters such as -rf, before any "--".
    bool flag(QChar letter, std::initializer_list<const char*> longNames = {}) const
    {
        for (qsizetype i = 1; i < size(); ++i) {
            const QString& word = command.words[i];
            if (word == QLatin1String("--"))
                return false;
            if (word.startsWith(QLatin1String("--"))) {
                const QStringView option = QStringView(word).mid(2).split(QLatin1Char('=')).first();
                for (const char* longName : longNames) {
                    if (option == QLatin1String(longName))
                        return true;
                }
                continue;
            }
            if (!letter.isNull() && word.size() > 1 && word[0] == QLatin1Char('-') && word.contains(letter)) {
                bool letters = true;
                for (qsizetype k = 1; k < word.size() && letters; ++k)
                    letters = word[k].isLetter();
                if (letters)
                    return true;
            }
        }
        return false;
    }

    bool has(const char* word) const { return command.words.indexOf(QLatin1String(word), 1) > 0; }

    // The words that are no options, from `from` on; `withValue` names the
    // short options that take the next word, `longWithValue` the long ones.
    QStringList operands(qsizetype from = 1, const QString& withValue = {}, const QStringList& longWithValue = {}) const
    {
        QStringList result;
        bool optionsEnded = false;
        for (qsizetype i = from; i < size(); ++i) {
            const QString& word = command.words[i];
            const QChar* c = word.constData();
            if (optionsEnded || word.size() < 2 || c[0] != QLatin1Char('-')) {
                result.append(word);
            } else if (c[1] == QLatin1Char('-')) {
                if (word.size() == 2)
                    optionsEnded = true;
                else if (!longWithValue.isEmpty() && !word.contains(QLatin1Char('='))
                         && longWithValue.contains(word.mid(2)))
                    ++i;
            } else if (word.size() == 2) {
                // A short option that takes the next word, looked up in line.
                for (const QChar letter : withValue) {
                    if (letter == c[1]) {
                        ++i;
                        break;
                    }
                }
            }
        }
        return result;
    }

    // The value of -x VALUE, -xVALUE, --name VALUE or --name=VALUE; null
    // when not given.
    QString value(QChar letter, const char* longName = nullptr) const
    {
        for (qsizetype i = 1; i < size(); ++i) {
            const QString& word = command.words[i];
            if (word == QLatin1String("--"))
                break;
            if (longName && word.startsWith(QLatin1String("--"))) {
                const QString option = QLatin1String("--") + QLatin1String(longName);
                if (word == option)
                    return at(i + 1);
                if (word.startsWith(option + QLatin1Char('=')))
                    return word.mid(option.size() + 1);
            } else if (!letter.isNull() && word.size() >= 2 && word[0] == QLatin1Char('-') && word[1] == letter) {
                return word.size() > 2 ? word.mid(2) : at(i + 1);
            }
        }
        return {};
    }

    // The files its redirections write ("> f", "2>> f", "&> f"; not
    // "2>&1"), each with whether it is appended to.
    struct RedirectWrite
    {
        QString target;
        bool append = false;
    };
    std::vector<RedirectWrite> redirectWrites() const
    {
        std::vector<RedirectWrite> writes;
        const QStringList& redirects = command.redirects;
        for (qsizetype i = 0; i + 1 < redirects.size(); i += 2) {
            const QString& op = redirects[i];
            const QString& target = redirects[i + 1];
            if (!op.contains(QLatin1Char('>')) || op.startsWith(QLatin1Char('<')))
                continue;
            if (op.endsWith(QLatin1Char('&'))
                && (target == QLatin1String("-") || target.toInt() > 0 || target == QLatin1String("0")))
                continue; // 2>&1 and the like
            writes.push_back({target, op.contains(QLatin1String(">>"))});
        }
        return writes;
    }
};
