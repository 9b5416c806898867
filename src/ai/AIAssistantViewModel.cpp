#include "ai/AIAssistantViewModel.h"

#include "ai/AIEndpointRules.h"
#include "ai/AIError.h"
#include "ai/AIService.h"
#include "model/KeychainError.h"
#include "platform/FutureWatch.h"

#include <QFutureWatcher>
#include <QRegularExpression>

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

    const quint64 request = ++m_requestNumber;
    m_requestHistoryGeneration = m_historyGeneration;
    m_accumulated.clear();
    m_requestDone = false;
    m_stream = m_service->streamChat(messages);

    auto* watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcherBase::resultsReadyAt, this,
            [this, request](int begin, int end) { handlePieces(request, begin, end); });
    connect(watcher, &QFutureWatcherBase::finished, this, [this, request, watcher] {
        watcher->deleteLater();
        handleFinished(request);
    });
    watcher->setFuture(m_stream);
    Q_EMIT currentTaskChanged();
}

void AIAssistantViewModel::handlePieces(quint64 request, int begin, int end)
{
    if (request != m_requestNumber || m_requestDone)
        return;
    for (int i = begin; i < end; ++i) {
        try {
            m_accumulated += m_stream.resultAt(i);
        } catch (...) {
            return; // the stream failed meanwhile; handleFinished() reports it
        }
        setState(AIAssistantState::streaming(stripReasoning(m_accumulated).trimmed()));
    }
}

void AIAssistantViewModel::handleFinished(quint64 request)
{
    if (request != m_requestNumber || m_requestDone)
        return;
    m_requestDone = true;
    Q_EMIT currentTaskChanged();
    // (A future that failed also counts as cancelled: look at the failure first.)
    if (std::exception_ptr error = FutureWatch::failure(m_stream)) {
        setState(AIAssistantState::error(failureText(error)));
        return;
    }
    if (m_stream.isCanceled())
        return;
    // Pieces not yet announced (the last ones may come with the end).
    const int count = m_stream.resultCount();
    QString all;
    for (int i = 0; i < count; ++i)
        all += m_stream.resultAt(i);
    m_accumulated = all;
    const QString text = stripReasoning(m_accumulated).trimmed();
    setState(AIAssistantState::result(text, extractCommands(text)));
    if (m_requestHistoryGeneration == m_historyGeneration)
        appendHistory({AIMessage::Role::assistant, text});
}

void AIAssistantViewModel::cancelCurrentRequest()
{
    if (!m_requestDone) {
        m_stream.cancel();
        m_requestDone = true;
        Q_EMIT currentTaskChanged();
    }
    setState(AIAssistantState::idle());
}

void AIAssistantViewModel::clearConversation()
{
    ++m_historyGeneration;
    m_history.clear();
    Q_EMIT conversationHistoryChanged();
    setState(AIAssistantState::idle());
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

QStringList AIAssistantViewModel::extractCommands(const QString& text)
{
    static const QRegularExpression fence(QStringLiteral("```(?:bash|sh|zsh)?\\n?([\\s\\S]*?)```"));
    QStringList commands;
    auto it = fence.globalMatch(text);
    while (it.hasNext()) {
        const QString command = removeControlCharacters(it.next().captured(1)).trimmed();
        if (!command.isEmpty())
            commands << command;
    }
    return commands;
}

namespace {

// Characters that change the order in which a line is shown (bidirectional
// embeddings, overrides and isolates) or take no room at all (zero-width
// spaces, joiners, direction marks, the byte-order mark): with them a card
// could show a command other than the bytes Run sends.
bool isHiddenFormatCharacter(char16_t u)
{
    return (u >= 0x200B && u <= 0x200F) || (u >= 0x202A && u <= 0x202E)
        || (u >= 0x2066 && u <= 0x2069) || u == 0xFEFF;
}

} // namespace

QString AIAssistantViewModel::removeControlCharacters(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (isHiddenFormatCharacter(u))
            continue;
        if (!AIEndpointRules::isControlCharacter(u) || u == u'\n' || u == u'\t')
            result.append(c);
    }
    return result;
}
