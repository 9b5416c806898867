#include "ai/SecretShapes.h"

#include "ai/SecretScanner.h"

#include <algorithm>
#include <array>
#include <vector>

// Character tests come from SecretLabels.h, as every unit of the scanner
// reads characters.
namespace secretscan::shapes {
namespace {

// ---- randomness ---------------------------------------------------------------

bool isHexRun(QStringView text)
{
    if (text.startsWith(u"0x"))
        text = text.mid(2);
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return isHex(c) || c == QChar(u'-');
    });
}

// One chunk (no separators but base64's + / =): random when it mixes
// classes in short runs. Words, CamelCase names and versions form runs of
// three characters and more on average; random base62 forms runs of about
// two.
bool chunkLooksRandom(QStringView chunk)
{
    int alnum = 0, units = 0, lower = 0, upper = 0, digit = 0;
    int unitLength = 0;
    char unitClass = 0;
    for (const QChar c : chunk) {
        char cls = isLower(c) ? 'l' : isUpper(c) ? 'u' : isDigit(c) ? 'd' : 0;
        if (!cls) {
            unitClass = 0;
            continue;
        }
        ++alnum;
        lower += cls == 'l';
        upper += cls == 'u';
        digit += cls == 'd';
        if (unitClass == cls) {
            ++unitLength;
        } else if (unitClass == 'u' && cls == 'l' && unitLength == 1) {
            unitClass = 'l'; // a capital starting a word
            ++unitLength;
        } else {
            ++units;
            unitClass = cls;
            unitLength = 1;
        }
    }
    if (alnum < 16 || units == 0 || isHexRun(chunk))
        return false;
    const double average = double(alnum) / units;
    const int classes = (lower > 0) + (upper > 0) + (digit > 0);
    if (classes == 3)
        return average <= 2.7;
    if (classes == 2 && digit > 0)
        return alnum >= 24 && average <= 2.0;
    return false;
}

} // namespace

// Whether a run of token characters is random in one of its chunks: the
// parts joined by ".", "_", "~", ":" or "-" (in a path or a URL also "/").
bool runLooksRandom(QStringView run, bool path)
{
    // Read through the view's own pointer: every index below is in range.
    const QChar* d = run.data();
    qsizetype start = 0;
    for (qsizetype k = 0; k <= run.size(); ++k) {
        const bool split = k == run.size() || isChunkEnd(d[k]) || (path && d[k] == QChar(u'/'));
        if (!split)
            continue;
        if (k - start >= 16 && chunkLooksRandom(run.mid(start, k - start)))
            return true;
        start = k + 1;
    }
    return false;
}

// ---- token prefixes -----------------------------------------------------------

QList<SecretForms::TokenPrefix> buildPrefixes()
{
    const auto row = [](const char* name, const char* prefix, const char* body, int minimum,
                        const char* example) {
        return SecretForms::TokenPrefix{QString::fromLatin1(name), QString::fromLatin1(prefix),
                                        QString::fromLatin1(body), minimum, QString::fromLatin1(example)};
    };
    const char* word = "A-Za-z0-9_";
    const char* url = "A-Za-z0-9_-";
    return {
        row("GitHub personal token", "ghp_", word, 30, "ghp_u8jzPde0IgxLd6GncfBAepfJBd0Kh8oOOL8d"),
        row("GitHub OAuth token", "gho_", word, 30, "gho_16C7e42F292c6912E7710c838347Ae178B4a"),
        row("GitHub user-to-server token", "ghu_", word, 30, "ghu_16C7e42F292c6912E7710c838347Ae178B4a"),
        row("GitHub server-to-server token", "ghs_", word, 30, "ghs_16C7e42F292c6912E7710c838347Ae178B4a"),
        row("GitHub refresh token", "ghr_", word, 30, "ghr_1B4a2e77838347a7E420ce178F2E7c6912E169246c34"),
        row("GitHub fine-grained token", "github_pat_", word, 30,
            "github_pat_11ABCDEFG0123456789_abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH"),
        row("GitLab personal token", "glpat-", url, 20, "glpat-Y40uvSwMFLZDe1f8rESQ"),
        row("GitLab deploy token", "gldt-", url, 20, "gldt-9xQ2mVn4LpR7sTzWb1Kc"),
        row("GitLab runner token", "glrt-", url, 20, "glrt-2CR8_eVxiioB1QmzPZwa"),
        row("GitLab trigger token", "glptt-", url, 20, "glptt-0f7a3c29b1e84d5f6a7b8c9d0e1f2a3b4c5d6e7f"),
        row("GitLab OAuth secret", "gloas-", url, 20, "gloas-3e1c0f9a8b7d6c5e4f3a2b1c0d9e8f7a6b5c4d3e"),
        row("GitLab feed or CI token", "glcbt-", url, 20, "glcbt-64_aB3dE5fG7hJ9kL1mN2pQ"),
        row("Slack token", "xox", "A-Za-z0-9-", 12, "xoxb-104974650752-9170342366712-CzJr4i0B3JrTAwR4y9ojfljo"),
        row("Slack app token", "xapp-", "A-Za-z0-9-", 20, "xapp-1-A0123456789-1234567890123-abcdef0123456789"),
        row("AWS access key id", "AKIA", "A-Z0-9", 16, "AKIAOA5LQSAJ08XUI6D3"),
        row("AWS temporary key id", "ASIA", "A-Z0-9", 16, "ASIAOA5LQSAJ08XUI6D3"),
        row("Stripe live secret key", "sk_live_", "A-Za-z0-9", 16, "sk_live_53X83RZJzzzzgEOzdmenCkhv"),
        row("Stripe test secret key", "sk_test_", "A-Za-z0-9", 16, "sk_test_53X83RZJzzzzgEOzdmenCkhv"),
        row("Stripe restricted key", "rk_live_", "A-Za-z0-9", 16, "rk_live_53X83RZJzzzzgEOzdmenCkhv"),
        row("Stripe webhook secret", "whsec_", "A-Za-z0-9", 16, "whsec_53X83RZJzzzzgEOzdmen"),
        row("Google API key", "AIza", url, 35, "AIzagnatmUdjAWtGSU8po_799NksnRH9ucAUsdM"),
        row("Google OAuth access token", "ya29.", url, 20, "ya29.a0AfH6SMBx3kQ7yZ1nP9rT2vW4"),
        row("Google OAuth client secret", "GOCSPX-", url, 20, "GOCSPX-1a2B3c4D5e6F7g8H9i0JkLmNoPq"),
        row("OpenAI-style key", "sk-", url, 20, "sk-proj-P3fS2qHx6kwXoIIXGvOoNZYW2mZp0zVZomHFwUbbYrEqmSM9"),
        row("Hugging Face token", "hf_", "A-Za-z0-9", 30, "hf_aBcDeFgHiJkLmNoPqRsTuVwXyZ012345678"),
        row("npm token", "npm_", "A-Za-z0-9", 30, "npm_1a2B3c4D5e6F7g8H9i0JkLmNoPqRsTuVwXyZ"),
        row("PyPI token", "pypi-", url, 40, "pypi-AgEIcHlwaS5vcmcCJDhmNjQ4ZDEyLTE2ZjQtNGRhYi1iZjZhLWU2YzNjYzg"),
        row("SendGrid key", "SG.", url, 40, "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"),
        row("Mailgun key", "key-", "a-f0-9", 32, "key-3a06f4c9d21b8e7f5a2c8b4e6d1f9a3c"),
        row("DigitalOcean token", "dop_v1_", "a-f0-9", 64,
            "dop_v1_4f8d2c6a1b9e3d7f5a2c8b4e6d1f9a3c7e5b2d8f4a6c1e9b3d7f5a2c8b4e6d1f"),
        row("Shopify token", "shpat_", "a-fA-F0-9", 32, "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"),
        row("Vault service token", "hvs.", url, 20, "hvs.CAESIJ3kQ2lXyB7sUQ9aZ0pN4mXr"),
        row("Vault batch token", "hvb.", url, 20, "hvb.AAAAAQJ3kQ2lXyB7sUQ9aZ0pN4mXr"),
        row("Doppler token", "dp.pt.", "A-Za-z0-9", 30, "dp.pt.3kQ2lXyB7sUQ9aZ0pN4mXr8wVt6yU5iO"),
        row("Databricks token", "dapi", "a-f0-9", 32, "dapi4f8d2c6a1b9e3d7f5a2c8b4e6d1f9a3c"),
        row("Terraform Cloud token", "atlasv1.", url, 40, "atlasv1.kQ2lXyB7sUQ9aZ0pN4mXr8wVt6yU5iO3kQ2lXyB7"),
        row("Linear key", "lin_api_", "A-Za-z0-9", 30, "lin_api_3kQ2lXyB7sUQ9aZ0pN4mXr8wVt6yU5iO"),
        row("Notion token", "ntn_", "A-Za-z0-9", 30, "ntn_3kQ2lXyB7sUQ9aZ0pN4mXr8wVt6yU5iO7pL"),
        row("Notion integration secret", "secret_", "A-Za-z0-9", 40, "secret_3kQ2lXyB7sUQ9aZ0pN4mXr8wVt6yU5iO7pLq1w2e"),
        row("Grafana token", "glsa_", word, 30, "glsa_3kQ2lXyB7sUQ9aZ0pN4mXr8wVt6yU5_1a2b3c4d"),
        row("Grafana Cloud token", "glc_", url, 30, "glc_eyJvIjoiMTIzNDU2IiwibiI6InRlc3QiLCJrIjoiYWJj"),
        row("Postman key", "PMAK-", url, 30, "PMAK-1a2b3c4d5e6f7a8b9c0d1e2f-3a4b5c6d7e8f9a0b1c2d3e4f5a6b7c8d9e"),
        row("Docker Hub token", "dckr_pat_", url, 20, "dckr_pat_2b3c4dXyZ9aB8cD7eF6gH5iJ"),
        row("Sentry token", "sntrys_", url, 30, "sntrys_eyJpYXQiOjE2ODQ4MTk5ODkuMjQ2NDI"),
        row("Supabase token", "sbp_", "a-f0-9", 40, "sbp_4f8d2c6a1b9e3d7f5a2c8b4e6d1f9a3c7e5b2d8f"),
        row("Figma token", "figd_", url, 30, "figd_3kQ2lXyB7sUQ9aZ0pN4mXr8wVt6yU5iO7pL"),
        row("Heroku token", "HRKU-", url, 30, "HRKU-3kQ2lXyB7sUQ9aZ0pN4mXr8wVt6yU5iO7pL"),
        row("New Relic key", "NRAK-", "A-Z0-9", 27, "NRAK-7JHZ6D5VQ2KXN4M8P1R3T9W0Y2B"),
        row("Pulumi token", "pul-", "a-f0-9", 40, "pul-4f8d2c6a1b9e3d7f5a2c8b4e6d1f9a3c7e5b2d8f"),
        row("Alibaba key id", "LTAI", "A-Za-z0-9", 16, "LTAI4G7kQ2lXyB7sUQ9aZ0pN"),
        row("age secret key", "AGE-SECRET-KEY-1", "A-Z0-9", 50,
            "AGE-SECRET-KEY-1QQQSW2ZQ5Z9XG7QJ8P6R4T3Y2U1I0O9P8L7K6J5H4G3F2D1S0A"),
        row("Twilio key", "SK", "a-f0-9", 32, "SK4f8d2c6a1b9e3d7f5a2c8b4e6d1f9a3c"),
        row("Atlassian token", "ATATT3", url, 40, "ATATT3xFfGF0T4JNjz8rXq2kQ2lXyB7sUQ9aZ0pN4mXr8wVt6yU5iO"),
        row("JFrog key", "AKCp", "A-Za-z0-9", 60,
            "AKCp8jQ2lXyB7sUQ9aZ0pN4mXr8wVt6yU5iO7pLq1w2e3r4t5y6u7i8o9p0a1s2d3f"),
    };
}

namespace {

// The ASCII characters of a body's ranges ("A-Za-z0-9_-"), as a set: bit
// c & 63 of word c >> 6.
std::array<quint64, 2> rangeSet(const QString& ranges)
{
    std::array<quint64, 2> set{};
    const auto addRange = [&](char16_t from, char16_t to) {
        Q_ASSERT(to < 128); // every body is of ASCII characters
        for (char16_t c = from; c <= to; ++c)
            set[c >> 6] |= quint64(1) << (c & 63);
    };
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        if (i + 2 < ranges.size() && ranges[i + 1] == QChar(u'-')) {
            addRange(ranges[i].unicode(), ranges[i + 2].unicode());
            i += 2;
        } else {
            addRange(ranges[i].unicode(), ranges[i].unicode());
        }
    }
    return set;
}

} // namespace

// The end of a prefixed token that starts at `at`, or -1.
qsizetype prefixedTokenEnd(QStringView text, qsizetype at)
{
    // A row as it is matched: its prefix, and its body's ranges as a set
    // of ASCII characters, read once.
    struct Row
    {
        QStringView prefix;
        std::array<quint64, 2> body{};
        int minimumBody = 0;
        bool inBody(char16_t c) const { return c < 128 && (body[c >> 6] >> (c & 63) & 1); }
    };
    // The rows by their first character, with the second characters they
    // have (every prefix has two characters or more).
    struct Rows
    {
        std::vector<Row> rows;
        std::array<quint64, 2> seconds{};
        bool hasSecond(char16_t c) const { return c < 128 && (seconds[c >> 6] >> (c & 63) & 1); }
    };
    static const std::array<Rows, 128> byFirst = [] {
        std::array<Rows, 128> index;
        for (const SecretForms::TokenPrefix& row : SecretForms::tokenPrefixes()) {
            Q_ASSERT(row.prefix.size() >= 2 && row.prefix[1].unicode() < 128);
            Rows& rows = index[size_t(row.prefix.front().unicode() & 127)];
            rows.rows.push_back({row.prefix, rangeSet(row.bodyCharacters), row.minimumBody});
            const char16_t second = row.prefix[1].unicode();
            rows.seconds[second >> 6] |= quint64(1) << (second & 63);
        }
        return index;
    }();
    const char16_t first = text[at].unicode();
    if (first >= 128 || at + 1 >= text.size() || !byFirst[first].hasSecond(text[at + 1].unicode()))
        return -1;
    const char16_t* w = text.utf16();
    for (const Row& row : byFirst[first].rows) {
        const qsizetype length = row.prefix.size();
        if (length > text.size() - at || !std::equal(row.prefix.utf16(), row.prefix.utf16() + length, w + at))
            continue;
        qsizetype end = at + length;
        while (end < text.size() && row.inBody(w[end]))
            ++end;
        if (end - at - length < row.minimumBody)
            continue;
        // A prefixed word must end there (no "AKIA…X9" run on in letters).
        if (end < text.size() && isAlnum(text[end]) && !row.inBody(w[end]))
            continue;
        return end;
    }
    return -1;
}

// The end of a JSON web token at `at` ("eyJ…" "." "eyJ…" "." signature), or -1.
qsizetype webTokenEnd(QStringView text, qsizetype at)
{
    const auto part = [&](qsizetype from) {
        while (from < text.size() && (isAlnum(text[from]) || isOneOf(text[from], "_-")))
            ++from;
        return from;
    };
    if (!text.mid(at).startsWith(u"eyJ"))
        return -1;
    qsizetype end = part(at);
    if (end >= text.size() || text[end] != QChar(u'.') || !text.mid(end + 1).startsWith(u"eyJ"))
        return -1;
    end = part(end + 1);
    if (end >= text.size() || text[end] != QChar(u'.'))
        return -1;
    return part(end + 1);
}

// A password hash: crypt's "$id$salt$hash" (also with a name before the
// first "$", as Django and SCRAM write it) or LDAP's "{SSHA}…".
bool isPasswordHash(QStringView word)
{
    if (word.startsWith(QChar(u'{'))) {
        const qsizetype close = findChar(word, u'}');
        if (close < 3 || close > 20)
            return false;
        for (qsizetype i = 1; i < close; ++i) {
            if (!(isUpper(word[i]) || isDigit(word[i]) || word[i] == QChar(u'-')))
                return false;
        }
        const QStringView rest = word.mid(close + 1);
        return rest.size() >= 8 && std::all_of(rest.begin(), rest.end(), isBase64Char);
    }
    const qsizetype dollar = findChar(word, u'$');
    if (dollar < 0 || countChar(word, u'$') < 2)
        return false;
    for (qsizetype i = 0; i < dollar; ++i) {
        if (!(isAlnum(word[i]) || isOneOf(word[i], "_-")))
            return false;
    }
    // The scheme right after the first "$": lower-case letters, digits, "-".
    qsizetype i = dollar + 1;
    while (i < word.size() && (isLower(word[i]) || isDigit(word[i]) || word[i] == QChar(u'-')))
        ++i;
    if (dollar == 0 && (i == dollar + 1 || i >= word.size() || word[i] != QChar(u'$')))
        return false;
    qsizetype longest = 0;
    qsizetype run = 0;
    for (qsizetype k = dollar; k < word.size(); ++k) {
        const QChar c = word[k];
        if (!(isAlnum(c) || isOneOf(c, "./=+$,:-")))
            return false;
        run = (isAlnum(c) || isOneOf(c, "./+")) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return word.size() - dollar >= 20 && longest >= 16;
}

} // namespace secretscan::shapes

// ---- the shapes on a line -------------------------------------------------------

namespace secretscan {

void Scanner::shapesIn(qsizetype ls, qsizetype le)
{
    // The shortest shape is a URL's password ("a://:x@"); a web token, a
    // random run and a prefixed token are longer: a shorter line holds none.
    static const qsizetype shortestShape = [] {
        qsizetype shortest = 7;
        for (const SecretForms::TokenPrefix& row : SecretForms::tokenPrefixes())
            shortest = std::min(shortest, row.prefix.size() + row.minimumBody);
        return shortest;
    }();
    if (le - ls < shortestShape)
        return;
    const QStringView line = t.mid(0, le);
    // Read through the view's own pointer: every index below is in range.
    const QChar* d = t.data();
    qsizetype k = ls;
    while (k < le) {
        const QChar c = d[k];
        if (c == QChar(u':') && k + 2 < le && d[k + 1] == QChar(u'/') && d[k + 2] == QChar(u'/')
            && k > ls && isAlnum(d[k - 1])) {
            k = urlAt(k, le);
            continue;
        }
        if (!isTokenChar(c)) {
            ++k;
            continue;
        }
        // A run of token characters; "=" inside one (not base64's
        // padding at its end) separates a name from its value.
        qsizetype end = k;
        while (end < le && isTokenChar(d[end])) {
            if (d[end] == QChar(u'=') && end > k && end + 1 < le && isTokenChar(d[end + 1])
                && d[end + 1] != QChar(u'='))
                break;
            ++end;
        }
        // Prefixed tokens and web tokens start a run or follow "/", "=", "-", "." in it.
        for (qsizetype p = k; p < end; ++p) {
            if (p > k && (isAlnum(d[p - 1]) || d[p - 1] == QChar(u'_')))
                continue;
            qsizetype found = prefixedTokenEnd(line, p);
            if (found < 0 && t[p] == QChar(u'e'))
                found = webTokenEnd(line, p);
            if (found > p) {
                add(p, found);
                p = found - 1;
            }
        }
        if (end - k >= 16 && !isPublicForm(ls, k, end)) {
            const bool path = t[k] == QChar(u'/') || (k > ls && t[k - 1] == QChar(u'@'))
                              || (k >= ls + 3 && t[k - 3] == QChar(u':') && t[k - 2] == QChar(u'/')
                                  && t[k - 1] == QChar(u'/'));
            if (!path) {
                if (runLooksRandom(t.mid(k, end - k), false))
                    add(k, trimTokenEnd(k, end));
            } else {
                // A path's or a URL's segments, each on its own.
                qsizetype segment = k;
                for (qsizetype p = k; p <= end; ++p) {
                    if (p < end && !isOneOf(t[p], "/=&"))
                        continue;
                    if (p - segment >= 16 && runLooksRandom(t.mid(segment, p - segment), false))
                        add(segment, trimTokenEnd(segment, p));
                    segment = p + 1;
                }
            }
        }
        k = end < le && t[end] == QChar(u'=') ? end + 1 : end;
    }
}

qsizetype Scanner::trimTokenEnd(qsizetype start, qsizetype end) const
{
    while (end > start && isOneOf(t[end - 1], ".-~"))
        --end;
    return end;
}

// Public material: SSH public keys and fingerprints, checksums in the
// forms package managers print, data URLs.
bool Scanner::isPublicForm(qsizetype ls, qsizetype start, qsizetype end) const
{
    const QStringView run = t.mid(start, end - start);
    static const WordList checksums({"sha1-", "sha256-", "sha384-", "sha512-", "md5-"}, Qt::CaseInsensitive);
    if (checksums.startsOf(run))
        return true;
    if (run.front() == QChar(u'A') && run.startsWith(u"AAAA") && (run.mid(4, 12).contains(u"NzaC1") || run.mid(4, 12).contains(u"VjZHNh")))
        return true;
    const QStringView before = t.mid(ls, start - ls);
    // Each of these ends in ":" or ",".
    if (!before.isEmpty() && isOneOf(before.back(), ":,")
        && (before.endsWith(u"SHA256:", Qt::CaseInsensitive) || before.endsWith(u"SHA1:", Qt::CaseInsensitive)
        || before.endsWith(u"SHA512:", Qt::CaseInsensitive) || before.endsWith(u"MD5:", Qt::CaseInsensitive)
        || before.endsWith(u"h1:") || before.endsWith(u"base64,") || before.endsWith(u"sha256:")))
        return true;
    // The word before: an SSH key type ("ssh-ed25519 AAAA…").
    if (start == ls || !isBlank(t[start - 1]))
        return false;
    qsizetype wordEnd = start;
    while (wordEnd > ls && isBlank(t[wordEnd - 1]))
        --wordEnd;
    qsizetype wordStart = wordEnd;
    while (wordStart > ls && !isBlank(t[wordStart - 1]))
        --wordStart;
    const QStringView previous = t.mid(wordStart, wordEnd - wordStart);
    static const WordList keyTypes({"ssh-", "ecdsa-", "sk-ssh-", "sk-ecdsa-", "rsa-sha2-"});
    return wordEnd < start && keyTypes.startsOf(previous);
}

// scheme://user:password@host — the password, up to the authority's last
// "@"; a user name that is a token goes too. Returns where to go on.
qsizetype Scanner::urlAt(qsizetype colon, qsizetype le)
{
    const qsizetype authority = colon + 3;
    qsizetype end = authority;
    while (end < le && !isBlank(t[end]) && !isOneOf(t[end], "/?#\"'<>`"))
        ++end;
    const qsizetype at = findLastChar(t.mid(authority, end - authority), u'@');
    if (at < 0)
        return authority;
    const qsizetype atPos = authority + at;
    const qsizetype userColon = findChar(t.mid(authority, at), u':');
    if (userColon >= 0) {
        if (!isHarmlessValue(t.mid(authority + userColon + 1, atPos - authority - userColon - 1)))
            add(authority + userColon + 1, atPos);
    } else {
        const QStringView user = t.mid(authority, at);
        // "scheme://@host" has no user to look at.
        if (!user.isEmpty() && (prefixedTokenEnd(user, 0) == user.size() || runLooksRandom(user, false)))
            add(authority, atPos);
    }
    return atPos + 1;
}

} // namespace secretscan
