#pragma once

#include "ai/AIAction.h"
#include "ai/AIAssistantState.h"
#include "ai/AIContext.h"
#include "ai/AIContextBuilder.h"
#include "ai/AIMessage.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <memory>

class AIService;

// The assistant's side of one terminal session: what every assistant view
// of the session shows, and at most one request at a time. A new send()
// cancels the request still running (its HTTP exchange is closed) and
// nothing of it reaches the state or the conversation afterwards.
//
// The answer streams into `state` with reasoning spans removed, an open one
// included; the shown text follows the arriving pieces every pollIntervalMs,
// so a fast stream of tiny pieces costs little each, and each look takes in
// at most charactersPerLook (the next look follows at once while more waits).
// When it ends, the commands in its fenced code blocks are picked out, with
// every control character except line feed and tab removed, and the invisible
// characters that reorder or hide text, so a card shows exactly what Run,
// Insert and Copy use.
//
// Main thread only. Setters emit their change signal only on a real change;
// the conversation signals on every write.
class AIAssistantViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setIsEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(bool hasCurrentTask READ hasCurrentTask NOTIFY currentTaskChanged)
    Q_PROPERTY(bool isRequestRunning READ isRequestRunning NOTIFY currentTaskChanged)
    Q_PROPERTY(QString notice READ notice WRITE setNotice NOTIFY noticeChanged)

public:
    static const QString disabledMessage; // "AI is disabled in Settings."
    static constexpr int pollIntervalMs = 30;
    // The most of the answer one look takes in.
    static constexpr qsizetype charactersPerLook = 256 * 1024;

    AIAssistantViewModel(std::unique_ptr<AIService> service, AIContextBuilder contextBuilder,
                         QObject* parent = nullptr);
    ~AIAssistantViewModel() override;

    const AIAssistantState& state() const { return m_state; }
    // Views reset the state to idle when they give up or clear.
    void setState(const AIAssistantState& state);
    bool isEnabled() const { return m_isEnabled; }
    void setIsEnabled(bool enabled);
    const QList<AIMessage>& conversationHistory() const { return m_history; }

    // True once a request has been started (the handle stays after it ends).
    bool hasCurrentTask() const { return m_requestNumber > 0; }
    // True while the latest request is still waiting for or reading its answer.
    bool isRequestRunning() const;

    // A short line for the views about the last command action that could
    // not be done (e.g. a multi-line Insert); emptied by the next send().
    QString notice() const { return m_notice; }
    void setNotice(const QString& notice);

    AIService& aiService() const { return *m_service; }
    const AIContextBuilder& contextBuilder() const { return m_contextBuilder; }

    // Own-key mode with this base URL and model; sets isEnabled.
    void configure(bool isEnabled, const QUrl& baseURL, const QString& model);
    // Hosted mode: the relay (an empty URL means none is set), its model and
    // the installation identifier. Leaves isEnabled alone.
    QFuture<void> configureHosted(const QUrl& baseURL, const QString& model,
                                  const QString& installationID);

    // Starts one request and returns at once; see the class comment.
    // Disabled: the state becomes error("AI is disabled in Settings.") and
    // nothing else changes.
    void send(AIAction action, const AIContext& context);

    // The command sheet and the selection popover giving up: cancels the
    // current request (its connection is closed) and sets the state to idle.
    void cancelCurrentRequest();
    // The panel's Clear: empties the conversation and sets the state to idle.
    // A request in flight runs on; its answer becomes the first entry of the
    // emptied conversation.
    void clearConversation();

    // Removes <think>…</think>, [thinking]…[/thinking], <Thought>…</Thought>
    // and <reasoning>…</reasoning> spans; an unclosed span stays.
    static QString stripReasoning(const QString& text);
    // What a streaming answer shows: stripReasoning(), then also without a
    // span that is still open (or an opening tag still arriving), trimmed.
    static QString streamingText(const QString& text);
    // The trimmed, non-empty contents of ``` blocks (optionally tagged bash,
    // sh or zsh), in order, each passed through removeControlCharacters().
    static QStringList extractCommands(const QString& text);
    // The answer as a message shows it: the fence lines of its blocks (the
    // same blocks extractCommands reads) are left out, the code stays; a
    // fence on a line of its own goes with its line break, and line feeds at
    // the end go. An answer still
    // `arriving` also leaves out what may yet become a fence (one or two
    // trailing backticks, an opening fence whose tag or line feed has not
    // come), so what it shows only ever grows.
    static QString shownAnswer(const QString& text, bool arriving = false);
    // The text without C0, DEL and C1 control characters (except line feed
    // and tab), without format characters (general category Cf: direction
    // marks, embeddings, overrides and isolates, zero-width spaces and
    // joiners, soft hyphens, tags, …) and without the other default-ignorable
    // code points (variation selectors, fillers, …), read by code point so
    // those beyond the first plane go as well; unpaired surrogates go too.
    static QString removeControlCharacters(const QString& text);

Q_SIGNALS:
    void stateChanged();
    void isEnabledChanged();
    void conversationHistoryChanged();
    void currentTaskChanged();
    void noticeChanged();

private:
    void appendHistory(const AIMessage& message);
    // The longest opening tag of a reasoning span ("<reasoning>").
    static constexpr qsizetype longestOpeningTag = 11;
    static bool hasOpeningTag(QStringView text);
    // Whether `answer` (the answer so far, which only grows) holds an opening
    // reasoning tag: only what came since the last call is read, with a
    // tag's length before it.
    bool reasoningTagIn(QStringView answer);
    // Where what a streaming answer shows of `shown` (its closed reasoning
    // spans removed) ends: before a span still open (when `openSpans`, else
    // none is looked for) or an opening tag still arriving.
    static qsizetype shownEnd(QStringView shown, bool openSpans);
    bool takeNewPieces();
    void poll();
    void showPreview();
    void handleFinished();

    std::unique_ptr<AIService> m_service;
    AIContextBuilder m_contextBuilder;

    AIAssistantState m_state;
    bool m_isEnabled = false;
    QList<AIMessage> m_history;
    QString m_notice;

    // The latest request: its number (0 before the first), its stream and
    // the text received so far.
    quint64 m_requestNumber = 0;
    QFuture<QString> m_stream;
    QString m_accumulated; // never shared, so that it grows in place
    int m_consumed = 0; // pieces of m_stream already in m_accumulated
    qsizetype m_pieceTaken = 0; // characters of the piece m_consumed already in it
    // Whether m_accumulated holds an opening reasoning tag, read up to m_reasoningScanned.
    bool m_reasoningSeen = false;
    qsizetype m_reasoningScanned = 0;
    // The streaming previews, written in turn: the state holds one of them.
    QString m_previews[2];
    bool m_requestDone = true;
    QTimer m_pollTimer; // runs while the latest request does
};
