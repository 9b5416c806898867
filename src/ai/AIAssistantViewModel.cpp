#include "ai/AIAssistantViewModel.h"

#include "ai/AIEndpointRules.h"
#include "ai/AIError.h"
#include "ai/AIService.h"
#include "model/KeychainError.h"
#include "platform/FutureWatch.h"


#include <algorithm>
#include <utility>

const QString AIAssistantViewModel::disabledMessage = QStringLiteral("AI is disabled in Settings.");

namespace {

// The text a failed request shows.
QString failureText(std::exception_ptr error)
{
    if (std::optional<QString> text = FutureWatch::description<AIError, KeychainError>(error))
        return *text;
    return FutureWatch::message(error).value_or(AIError::invalidResponse().description());
}

} // namespace

AIAssistantViewModel::AIAssistantViewModel(std::unique_ptr<AIService> service,
                                           AIContextBuilder contextBuilder, QObject* parent)
    : QObject(parent), m_service(std::move(service)), m_contextBuilder(std::move(contextBuilder))
{
    Q_ASSERT(m_service);
    m_pollTimer.setInterval(pollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &AIAssistantViewModel::poll);
}

AIAssistantViewModel::~AIAssistantViewModel()
{
    m_stream.cancel();
}

void AIAssistantViewModel::setState(const AIAssistantState& state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void AIAssistantViewModel::setIsEnabled(bool enabled)
{
    if (m_isEnabled == enabled)
        return;
    m_isEnabled = enabled;
    Q_EMIT isEnabledChanged();
}

void AIAssistantViewModel::setNotice(const QString& notice)
{
    if (m_notice == notice)
        return;
    m_notice = notice;
    Q_EMIT noticeChanged();
}

bool AIAssistantViewModel::isRequestRunning() const
{
    return m_requestNumber > 0 && !m_requestDone;
}

void AIAssistantViewModel::appendHistory(const AIMessage& message)
{
    m_history.append(message);
    Q_EMIT conversationHistoryChanged();
}

void AIAssistantViewModel::configure(bool isEnabled, const QUrl& baseURL, const QString& model)
{
    setIsEnabled(isEnabled);
    m_service->setBaseURL(baseURL);
    m_service->setModel(model);
    m_service->setMode(AIServiceMode::bringYourOwnKey());
}

QFuture<void> AIAssistantViewModel::configureHosted(const QUrl& baseURL, const QString& model,
                                                    const QString& installationID)
{
    m_service->setBaseURL(baseURL);
    m_service->setModel(model);
    m_service->setMode(AIServiceMode::hostedBackend(baseURL, installationID));
    return QtFuture::makeReadyFuture();
}

void AIAssistantViewModel::send(AIAction action, const AIContext& context)
{
    if (!m_isEnabled) {
        setState(AIAssistantState::error(disabledMessage));
        return;
    }
    m_stream.cancel(); // closes the earlier request's connection
    setNotice(QString());
    setState(AIAssistantState::loading());

    if (context.userPrompt && !context.userPrompt->isEmpty())
        appendHistory({AIMessage::Role::user, *context.userPrompt});
    else if (context.selectedText && !context.selectedText->isEmpty())
        appendHistory({AIMessage::Role::user, *context.selectedText});

    const QList<AIMessage_API> messages{
        {QStringLiteral("system"), AIActions::systemPrompt(action)},
        {QStringLiteral("user"), m_contextBuilder.buildUserMessage(context)},
    };

    ++m_requestNumber;
    // Room for the longest answer the service passes on, taken from the
    // system as the answer fills it: the answer grows in place, never copied
    // to a larger block (which on a long answer costs new pages for all of it).
    m_accumulated = QString();
    m_accumulated.reserve(AIService::maxAnswerCharacters);
    m_previews[0] = m_previews[1] = QString();
    m_reasoningSeen = false;
    m_reasoningScanned = 0;
    m_consumed = 0;
    m_pieceTaken = 0;
    m_pollTimer.setInterval(pollIntervalMs);
    m_requestDone = false;
    // The stream is looked at a few times a second, not once per piece: a
    // fast model sends thousands of tiny pieces a second, and each look
    // takes whatever has come since the last one.
    m_stream = m_service->streamChat(messages);
    m_pollTimer.start();
    Q_EMIT currentTaskChanged();
}

bool AIAssistantViewModel::takeNewPieces()
{
    // Each look appends what has arrived since the last one, at most
    // charactersPerLook of it: the work of one look stays small however fast
    // the answer comes.
    const int count = m_stream.resultCount();
    qsizetype room = charactersPerLook;
    bool took = false;
    try {
        while (m_consumed < count && room > 0) {
            const QString piece = m_stream.resultAt(m_consumed);
            const qsizetype length = std::min(piece.size() - m_pieceTaken, room);
            m_accumulated.append(QStringView(piece).sliced(m_pieceTaken, length));
            took = took || length > 0;
            room -= length;
            m_pieceTaken += length;
            if (m_pieceTaken == piece.size()) {
                ++m_consumed;
                m_pieceTaken = 0;
            }
        }
    } catch (...) {
        return false; // the stream failed meanwhile; handleFinished() reports it
    }
    return took;
}

void AIAssistantViewModel::poll()
{
    if (m_requestDone) {
        m_pollTimer.stop();
        return;
    }
    // An answer that came whole is taken in first, a look at a time; a
    // stream that failed or was cancelled ends at once.
    if (m_stream.isFinished()
        && (m_consumed >= m_stream.resultCount() || m_stream.isCanceled() || FutureWatch::failure(m_stream))) {
        handleFinished();
        return;
    }
    if (takeNewPieces())
        showPreview();
    // More has come than one look takes: the next look comes as soon as the
    // events waiting meanwhile are served.
    const int interval = m_consumed < m_stream.resultCount() ? 0 : pollIntervalMs;
    if (m_pollTimer.interval() != interval)
        m_pollTimer.setInterval(interval);
}

void AIAssistantViewModel::showPreview()
{
    const bool reasoning = reasoningTagIn(m_accumulated);
    // The preview is written into whichever buffer the shown state does not
    // hold, into memory already in use: a long answer is not copied into
    // new pages of the size of the whole answer on every look.
    QString& preview = m_previews[0].isNull() || m_previews[0].isDetached() ? m_previews[0] : m_previews[1];
    if (reasoning) {
        preview = streamingText(m_accumulated);
    } else {
        const QStringView all(m_accumulated);
        const QStringView shown = all.first(shownEnd(all, false)).trimmed();
        preview.resize(0);
        if (preview.capacity() < shown.size())
            preview.reserve(std::max(shown.size(), AIService::maxAnswerCharacters));
        preview.append(shown);
    }
    // Nothing to show yet (a reasoning span still open): keep "Thinking…".
    if (preview.isEmpty() && m_state.kind == AIAssistantState::Kind::loading)
        return;
    setState(AIAssistantState::streaming(preview));
}

void AIAssistantViewModel::handleFinished()
{
    m_requestDone = true;
    m_pollTimer.stop();
    Q_EMIT currentTaskChanged();
    // The answer's pieces are let go once the outcome is known.
    const QFuture<QString> stream = std::exchange(m_stream, QFuture<QString>());
    m_previews[0] = m_previews[1] = QString();
    // (Taken, not copied: a long answer is not copied again to add the last pieces.)
    QString all = std::exchange(m_accumulated, QString());
    // (A future that failed also counts as cancelled: look at the failure first.)
    if (std::exception_ptr error = FutureWatch::failure(stream)) {
        setState(AIAssistantState::error(failureText(error)));
        return;
    }
    if (stream.isCanceled())
        return;
    // Pieces not yet taken (the last ones may come with the end).
    for (int i = m_consumed; i < stream.resultCount(); ++i)
        all += QStringView(stream.resultAt(i)).sliced(i == m_consumed ? m_pieceTaken : 0);
    // Held by nothing else: trimmed in place, and the room it did not use is
    // handed back.
    if (reasoningTagIn(all))
        all = stripReasoning(all);
    const QStringView kept = QStringView(all).trimmed();
    QString text;
    if (kept.data() == all.constData()) {
        all.truncate(kept.size());
        text = std::exchange(all, QString());
        text.squeeze();
    } else {
        text = kept.toString(); // blanks at the start: copied once, at its size
    }
    setState(AIAssistantState::result(text, extractCommands(text)));
    // Also after Clear Conversation: the answer shows in the emptied panel.
    appendHistory({AIMessage::Role::assistant, text});
}

void AIAssistantViewModel::cancelCurrentRequest()
{
    if (!m_requestDone) {
        m_stream.cancel();
        m_pollTimer.stop();
        m_requestDone = true;
        Q_EMIT currentTaskChanged();
    }
    setState(AIAssistantState::idle());
}

void AIAssistantViewModel::clearConversation()
{
    m_history.clear();
    Q_EMIT conversationHistoryChanged();
    setState(AIAssistantState::idle());
}

namespace {

const QStringView openingTags[] = {u"<think>", u"[thinking]", u"<Thought>", u"<reasoning>"};

} // namespace

bool AIAssistantViewModel::hasOpeningTag(QStringView text)
{
    return std::any_of(std::begin(openingTags), std::end(openingTags),
                       [text](QStringView tag) { return text.contains(tag); });
}

bool AIAssistantViewModel::reasoningTagIn(QStringView answer)
{
    if (!m_reasoningSeen) {
        const qsizetype from = std::max<qsizetype>(0, m_reasoningScanned - longestOpeningTag + 1);
        m_reasoningSeen = hasOpeningTag(answer.sliced(std::min(from, answer.size())));
        m_reasoningScanned = answer.size();
    }
    return m_reasoningSeen;
}

qsizetype AIAssistantViewModel::shownEnd(QStringView shown, bool openSpans)
{
    // A span whose closing tag has not come yet is hidden with all after it.
    qsizetype cut = shown.size();
    for (QStringView tag : openingTags) {
        const qsizetype at = openSpans ? shown.indexOf(tag) : -1;
        if (at >= 0 && at < cut)
            cut = at;
    }
    // So is the start of an opening tag that the next piece may complete.
    for (QStringView tag : openingTags) {
        for (qsizetype length = std::min(tag.size() - 1, cut); length > 0; --length) {
            if (shown.first(cut).endsWith(tag.first(length))) {
                cut -= length;
                break;
            }
        }
    }
    return cut;
}

QString AIAssistantViewModel::streamingText(const QString& text)
{
    QString shown = stripReasoning(text);
    shown.truncate(shownEnd(shown, true));
    return shown.trimmed();
}

QString AIAssistantViewModel::stripReasoning(const QString& text)
{
    static const std::pair<QString, QString> pairs[] = {
        {QStringLiteral("<think>"), QStringLiteral("</think>")},
        {QStringLiteral("[thinking]"), QStringLiteral("[/thinking]")},
        {QStringLiteral("<Thought>"), QStringLiteral("</Thought>")},
        {QStringLiteral("<reasoning>"), QStringLiteral("</reasoning>")},
    };
    QString result = text;
    for (const auto& [open, close] : pairs) {
        for (;;) {
            const qsizetype start = result.indexOf(open);
            if (start < 0)
                break;
            const qsizetype end = result.indexOf(close, start + open.size());
            if (end < 0)
                break;
            result.remove(start, end + close.size() - start);
        }
    }
    return result;
}

namespace {

// One fenced block of an answer: where its opening fence starts, where its
// code starts (after the fence, its optional bash, sh or zsh tag and at most
// one line feed) and where its closing fence starts (-1: none follows).
struct FencedBlock
{
    qsizetype open;
    qsizetype code;
    qsizetype close;
};

const QStringView fence = u"```";
const QStringView fenceTags[] = {u"bash", u"sh", u"zsh"};

// Where the next three backticks start at or after `from`, or -1. (A search
// for one character first: the fast path through a long text without any.)
qsizetype findFence(QStringView text, qsizetype from)
{
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype at = from; at + 2 < size; ++at) {
        if (units[at] != u'`') {
            at = text.indexOf(u'`', at);
            if (at < 0)
                return -1;
        }
        if (at + 2 < size && units[at + 1] == u'`' && units[at + 2] == u'`')
            return at;
    }
    return -1;
}

// The fenced blocks of `text`, left to right and without overlap: three
// backticks, the optional tag, at most one line feed, then the shortest run
// up to the next three backticks. Only the last block can be unclosed.
QList<FencedBlock> fencedBlocks(QStringView text)
{
    QList<FencedBlock> blocks;
    for (qsizetype from = 0;;) {
        const qsizetype open = findFence(text, from);
        if (open < 0)
            break;
        qsizetype code = open + fence.size();
        for (QStringView tag : fenceTags) {
            if (text.sliced(code).startsWith(tag)) {
                code += tag.size();
                break;
            }
        }
        if (code < text.size() && text.at(code) == u'\n')
            ++code;
        const qsizetype close = findFence(text, code);
        blocks.append({open, code, close});
        if (close < 0)
            break;
        from = close + fence.size();
    }
    return blocks;
}

// Whether what follows an opening fence at the end of an arriving answer
// may still grow into its tag and line feed.
bool mayBeOpeningFence(QStringView afterFence)
{
    for (QStringView tag : fenceTags) {
        const QString whole = tag.toString() + u'\n';
        if (afterFence.size() < whole.size() && QStringView(whole).startsWith(afterFence))
            return true;
    }
    return afterFence.isEmpty();
}

// The end of `text` without one or two backticks that may be the start of a fence.
qsizetype withoutPartialFence(QStringView text, qsizetype end)
{
    qsizetype ticks = 0;
    while (ticks < 2 && end - ticks > 0 && text.at(end - ticks - 1) == u'`')
        ++ticks;
    return end - ticks;
}

} // namespace

QStringList AIAssistantViewModel::extractCommands(const QString& text)
{
    QStringList commands;
    for (const FencedBlock& block : fencedBlocks(text)) {
        if (block.close < 0)
            break;
        const QString command =
            removeControlCharacters(text.sliced(block.code, block.close - block.code)).trimmed();
        if (!command.isEmpty())
            commands << command;
    }
    return commands;
}

QString AIAssistantViewModel::shownAnswer(const QString& text, bool arriving)
{
    const QStringView all(text);
    const QList<FencedBlock> blocks = fencedBlocks(all);
    // Most answers, and any long one without fences, go as they are (no copy).
    if (blocks.isEmpty() && !text.endsWith(u'\n') && (!arriving || !text.endsWith(u'`')))
        return text;
    QString shown;
    shown.reserve(text.size());
    qsizetype from = 0;
    for (const FencedBlock& block : blocks) {
        shown += all.sliced(from, block.open - from);
        if (block.close < 0) {
            // A block whose closing fence has not come: its code without the opening
            // fence (nothing yet while the fence's tag or line feed may be arriving).
            from = arriving && mayBeOpeningFence(all.sliced(block.open + fence.size())) ? all.size() : block.code;
            break;
        }
        shown += all.sliced(block.code, block.close - block.code);
        from = block.close + fence.size();
        // A closing fence on a line of its own goes with its line break.
        const bool ownLine = block.close == 0 || all.at(block.close - 1) == u'\n';
        if (ownLine && from < all.size() && all.at(from) == u'\n')
            ++from;
    }
    const qsizetype end = arriving ? withoutPartialFence(all, all.size()) : all.size();
    if (end > from)
        shown += all.sliced(from, end - from);
    // The line feed that ended the last block's code leaves no empty line.
    while (shown.endsWith(u'\n'))
        shown.chop(1);
    return shown;
}

namespace {

// Unicode's Default_Ignorable_Code_Point beyond the format characters (Cf):
// its other default-ignorable code points and the variation selectors, as
// Unicode defines them (PropList: Other_Default_Ignorable_Code_Point and
// Variation_Selector), including the code points that set reserves for the
// future. Nothing of them is seen where a command is shown.
bool isOtherDefaultIgnorable(char32_t c)
{
    static constexpr std::pair<char32_t, char32_t> ranges[] = {
        {0x034F, 0x034F},   // combining grapheme joiner
        {0x115F, 0x1160},   // Hangul choseong and jungseong fillers
        {0x17B4, 0x17B5},   // Khmer inherent vowels
        {0x180B, 0x180F},   // Mongolian free variation selectors (and U+180E)
        {0x2065, 0x2065},   // reserved among the invisible operators
        {0x3164, 0x3164},   // Hangul filler
        {0xFE00, 0xFE0F},   // variation selectors
        {0xFFA0, 0xFFA0},   // halfwidth Hangul filler
        {0xFFF0, 0xFFF8},   // reserved before the specials
        {0xE0000, 0xE0FFF}, // tags, variation selectors supplement and the rest of the block
    };
    for (const auto& [first, last] : ranges) {
        if (c >= first && c <= last)
            return true;
    }
    return false;
}

// A character that takes no room or changes how the rest of a line is shown
// (bidirectional embeddings, overrides, isolates and marks, zero-width
// spaces and joiners, soft hyphens, fillers, tags, variation selectors): the
// format characters (general category Cf) and every default-ignorable code
// point. With any of them a card could show a command other than the bytes
// Run sends. A joiner inside an emoji goes too: the pictures stay, side by
// side, and what runs is what is seen.
bool isHiddenCharacter(char32_t c)
{
    return QChar::category(c) == QChar::Other_Format || isOtherDefaultIgnorable(c);
}

} // namespace

QString AIAssistantViewModel::removeControlCharacters(const QString& text)
{
    QString result;
    result.reserve(text.size());
    // Code points, not UTF-16 units: tags and the other hidden characters
    // beyond the first plane come in surrogate pairs.
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        char32_t u = c.unicode();
        if (c.isSurrogate()) {
            if (!c.isHighSurrogate() || i + 1 == size || !text.at(i + 1).isLowSurrogate())
                continue; // half a pair stands for nothing
            u = QChar::surrogateToUcs4(c, text.at(i + 1));
            ++i;
            if (!isHiddenCharacter(u))
                result.append(text.at(i - 1)).append(text.at(i));
            continue;
        }
        if (isHiddenCharacter(u))
            continue;
        if (!AIEndpointRules::isControlCharacter(u) || u == u'\n' || u == u'\t')
            result.append(c);
    }
    return result;
}
