/*
 * Holds a stack with a "No Session" page plus one assistant panel per terminal view model. Each
 * panel is created the first time its model is shown and cached in m_panels, keyed by the model
 * pointer. setViewModel brings the matching panel to the front, or the placeholder for null. When
 * a model is destroyed, its panel is deleted and the view may fall back to the placeholder. The
 * settings callback is kept and handed to existing and later panels. Palette changes recolour the
 * placeholder's symbol and text.
 */
#include "assistant/AIAssistantInspector.h"

#include "assistant/AIAssistantPanel.h"
#include "assistant/AssistantColors.h"
#include "session/TerminalViewModel.h"
#include "widgets/SymbolIcon.h"
#include "widgets/SystemColors.h"

#include <QEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

AIAssistantInspector::AIAssistantInspector(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("aiAssistantInspector"));
    setMinimumWidth(minimumColumnWidth);
    setMaximumWidth(maximumColumnWidth);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    m_noSession = new QWidget(m_stack);
    auto* column = new QVBoxLayout(m_noSession);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    column->addStretch(1);
    m_noSessionMark = new QLabel(m_noSession);
    m_noSessionMark->setAlignment(Qt::AlignCenter);
    column->addWidget(m_noSessionMark);
    auto* title = new QLabel(tr(noSessionTitle), m_noSession);
    title->setFont(AssistantColors::title2(font()));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    m_noSessionText = new QLabel(tr(noSessionText), m_noSession);
    m_noSessionText->setWordWrap(true);
    m_noSessionText->setAlignment(Qt::AlignCenter);
    column->addWidget(m_noSessionText);
    column->addStretch(1);
    m_stack->addWidget(m_noSession);
    // The mark gets its first pixmap here, drawn in the current palette's secondary colour.
    updateColors();
}

AIAssistantInspector::~AIAssistantInspector() = default;

QSize AIAssistantInspector::sizeHint() const
{
    // The width is always the ideal column width; only the height comes from the layout.
    return QSize(idealColumnWidth, QWidget::sizeHint().height());
}

void AIAssistantInspector::setOpenSettings(std::function<void()> openSettings)
{
    m_openSettings = std::move(openSettings);
    // Entries whose panel has already been deleted read null through QPointer and are skipped.
    for (const QPointer<AIAssistantPanel>& panel : std::as_const(m_panels)) {
        if (panel)
            panel->setOpenSettings(m_openSettings);
    }
}

void AIAssistantInspector::setViewModel(TerminalViewModel* viewModel)
{
    // Stored as a QPointer, so it reads null once this model is destroyed.
    m_viewModel = viewModel;
    if (!viewModel) {
        m_stack->setCurrentWidget(m_noSession);
        return;
    }
    // value() returns a null QPointer for a model not yet seen, so the first visit builds, wires
    // and caches a new panel.
    QPointer<AIAssistantPanel> panel = m_panels.value(viewModel);
    if (!panel) {
        panel = new AIAssistantPanel(*viewModel, m_stack);
        panel->setOpenSettings(m_openSettings);
        m_stack->addWidget(panel);
        m_panels.insert(viewModel, panel);
        // The panel goes with its session.
        connect(viewModel, &QObject::destroyed, this, [this, viewModel] {
            // At this point the model is already going away: its pointer serves only as the hash
            // key and is never dereferenced.
            if (QPointer<AIAssistantPanel> gone = m_panels.take(viewModel))
                delete gone;
            // When the model going away is the one in front, m_viewModel already reads null. The
            // placeholder then returns instead of whichever panel the stack moved to, while a
            // different session in front stays shown.
            if (m_stack->currentWidget() == nullptr || !m_viewModel)
                m_stack->setCurrentWidget(m_noSession);
        });
    }
    m_stack->setCurrentWidget(panel);
}

AIAssistantPanel* AIAssistantInspector::currentPanel() const
{
    // qobject_cast yields null while the placeholder page is current.
    return qobject_cast<AIAssistantPanel*>(m_stack->currentWidget());
}

bool AIAssistantInspector::isShowingNoSession() const
{
    return m_stack->currentWidget() == m_noSession;
}

void AIAssistantInspector::updateColors()
{
    const QPalette pal = palette();
    const QColor secondary = AssistantColors::secondaryLabel(pal);
    m_noSessionMark->setPixmap(SymbolIcon::pixmap(SymbolIcon::Name::sparkles, 40, secondary, devicePixelRatioF()));
    SystemColors::setTextColor(m_noSessionText, secondary);
}

void AIAssistantInspector::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The null check skips palette changes that arrive during construction, before the mark label
    // exists.
    if (event->type() == QEvent::PaletteChange && m_noSessionMark)
        updateColors();
}
