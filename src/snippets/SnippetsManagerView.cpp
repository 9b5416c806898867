/*
 * Lists the store's snippets as cards, filtered by the filter field's text, with add, edit and
 * delete actions and an alert for the store's persistence error. render() throws the cards away
 * and builds them again from the store's filtered list on each store change, each filter edit and,
 * queued through scheduleRender, each change to a shown record; every card calls back into the
 * edit sheet and deleteSnippet. Only one add or edit sheet is open at a time, and the error alert
 * waits while a sheet is open or the view is hidden. A palette change deletes the whole body and
 * builds it again in the new colours, keeping the filter's text, cursor and focus.
 */
#include "snippets/SnippetsManagerView.h"

#include "model/SnippetsStore.h"
#include "platform/ObjectStore.h"
#include "snippets/AddEditSnippetView.h"
#include "snippets/SnippetCardView.h"
#include "snippets/SnippetStyle.h"
#include "widgets/SymbolIcon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace S = SnippetStyle;

SnippetsManagerView::SnippetsManagerView(SnippetsStore& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("snippetsManager"));
    setMinimumSize(500, 400);
    // The root layout only ever holds m_body, so rebuild can replace everything by deleting the
    // body and building a new one.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    buildUi();
    // Any change to the store's snippets renders the list again; a change of its persistence error
    // updates the alert.
    connect(&m_store, &SnippetsStore::allSnippetsChanged, this, &SnippetsManagerView::render);
    connect(&m_store, &SnippetsStore::persistenceErrorChanged, this, &SnippetsManagerView::updateAlert);
    render();
}

SnippetsManagerView::~SnippetsManagerView()
{
    // Drops the connections render made to the shown records' changed signals.
    for (const QMetaObject::Connection& connection : std::as_const(m_snippetConnections))
        disconnect(connection);
}

void SnippetsManagerView::buildUi()
{
    // Everything is built into one body with the colours of the palette of
    // the moment; a change of palette builds it anew (see changeEvent).
    const QPalette& pal = palette();
    m_body = new QWidget(this);
    S::setBackground(m_body, S::windowBackground(pal));
    layout()->addWidget(m_body);
    auto* root = new QVBoxLayout(m_body);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Header bar.
    auto* header = new QWidget(m_body);
    S::setBackground(header, S::controlBackground(pal));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 12, 16, 12);
    headerRow->addWidget(S::textLabel(QStringLiteral("Snippets"), S::font(13, QFont::DemiBold), S::label(pal), header));
    headerRow->addStretch(1);
    // No help text: the header's plus speaks for itself.
    m_addButton = SymbolIcon::button(SymbolIcon::Name::plus, 14, S::accent(pal), QString(), header);
    m_addButton->setObjectName(QStringLiteral("addSnippetButton"));
    m_addButton->setAccessibleName(QStringLiteral("Add Snippet"));
    connect(m_addButton, &QToolButton::clicked, this, &SnippetsManagerView::showAddSheet);
    headerRow->addWidget(m_addButton);
    root->addWidget(header);
    root->addWidget(S::divider(m_body));

    // Filter bar.
    auto* filter = new QWidget(m_body);
    auto* filterRow = new QHBoxLayout(filter);
    filterRow->setContentsMargins(16, 8, 16, 8);
    filterRow->setSpacing(8);
    auto* glass = new QLabel(filter);
    glass->setPixmap(SymbolIcon::pixmap(SymbolIcon::Name::magnifyingGlass, 14, S::tertiaryLabel(pal), devicePixelRatioF()));
    filterRow->addWidget(glass);
    m_filterField = S::plainLineEdit(QStringLiteral("Filter snippets…"), 13, filter);
    m_filterField->setObjectName(QStringLiteral("snippetFilterField"));
    connect(m_filterField, &QLineEdit::textChanged, this, &SnippetsManagerView::render);
    filterRow->addWidget(m_filterField, 1);
    m_clearButton = SymbolIcon::button(SymbolIcon::Name::xmarkCircleFill, 14, S::tertiaryLabel(pal), QString(), filter);
    m_clearButton->setObjectName(QStringLiteral("clearFilterButton"));
    m_clearButton->setAccessibleName(QStringLiteral("Clear filter"));
    // Clearing goes through the field, so textChanged renders the list again and render hides this
    // button.
    connect(m_clearButton, &QToolButton::clicked, this, [this] { setSearchText(QString()); });
    filterRow->addWidget(m_clearButton);
    root->addWidget(filter);
    root->addWidget(S::divider(m_body));

    // Empty state.
    m_emptyState = new QWidget(m_body);
    m_emptyState->setObjectName(QStringLiteral("managerEmptyState"));
    auto* empty = new QVBoxLayout(m_emptyState);
    empty->setSpacing(12);
    empty->addStretch(1);
    auto* emptyIcon = new QLabel(m_emptyState);
    emptyIcon->setPixmap(SymbolIcon::pixmap(SymbolIcon::Name::textBadgePlus, 36, S::tertiaryLabel(pal), devicePixelRatioF()));
    emptyIcon->setAlignment(Qt::AlignCenter);
    empty->addWidget(emptyIcon);
    QLabel* title = S::textLabel(emptyTitle, S::font(13, QFont::DemiBold), S::label(pal), m_emptyState);
    title->setAlignment(Qt::AlignCenter);
    empty->addWidget(title);
    QLabel* hint = S::textLabel(emptyHint, S::font(12), S::tertiaryLabel(pal), m_emptyState);
    hint->setObjectName(QStringLiteral("emptyHint"));
    hint->setAlignment(Qt::AlignCenter);
    empty->addWidget(hint);
    m_emptyAddButton = S::plainButton(QStringLiteral("Add Snippet"), S::accent(pal), m_emptyState);
    m_emptyAddButton->setObjectName(QStringLiteral("emptyAddButton"));
    m_emptyAddButton->setFont(S::font(13, QFont::Medium));
    connect(m_emptyAddButton, &QPushButton::clicked, this, &SnippetsManagerView::showAddSheet);
    empty->addWidget(m_emptyAddButton, 0, Qt::AlignHCenter);
    empty->addStretch(1);
    // The empty state and the scroll area below both stretch to fill the body; render shows only
    // one of them.
    root->addWidget(m_emptyState, 1);

    // Card list.
    m_scroll = new QScrollArea(m_body);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cardColumn = new QWidget(m_scroll);
    S::setBackground(m_cardColumn, S::windowBackground(pal));
    m_cardLayout = new QVBoxLayout(m_cardColumn);
    m_cardLayout->setContentsMargins(16, 16, 16, 16);
    m_cardLayout->setSpacing(12);
    // The trailing stretch keeps cards packed at the top; render inserts each card just before it,
    // so with two cards the count is 3 and the next goes at index 2.
    m_cardLayout->addStretch(1);
    m_scroll->setWidget(m_cardColumn);
    root->addWidget(m_scroll, 1);
}

QString SnippetsManagerView::searchText() const
{
    return m_filterField->text();
}

void SnippetsManagerView::setSearchText(const QString& text)
{
    m_filterField->setText(text);
}

QList<CommandSnippetPtr> SnippetsManagerView::displayedSnippets() const
{
    return m_store.filteredSnippets(searchText());
}

QList<SnippetCardView*> SnippetsManagerView::cards() const
{
    QList<SnippetCardView*> result;
    // Cards already deleted after render's deleteLater are null in their QPointer and are skipped.
    for (const QPointer<SnippetCardView>& card : m_cards) {
        if (card)
            result.append(card);
    }
    return result;
}

void SnippetsManagerView::render()
{
    // Clearing the flag first cancels a render queued by scheduleRender, whose queued call checks
    // it.
    m_renderScheduled = false;
    m_clearButton->setVisible(!searchText().isEmpty());
    // Cards may be the sender of what led here: they go after this turn.
    for (const QPointer<SnippetCardView>& card : std::as_const(m_cards)) {
        if (card) {
            m_cardLayout->removeWidget(card);
            // Hidden at once, so old cards vanish from view now even though their deletion waits.
            card->hide();
            card->deleteLater();
        }
    }
    m_cards.clear();
    // Old record connections are dropped so a record no longer shown cannot trigger renders.
    for (const QMetaObject::Connection& connection : std::as_const(m_snippetConnections))
        disconnect(connection);
    m_snippetConnections.clear();

    const QList<CommandSnippetPtr> snippets = displayedSnippets();
    for (const CommandSnippetPtr& snippet : snippets) {
        // Each callback holds its own copy of the record's pointer, so a card acts on the record
        // it was built for.
        auto* card = new SnippetCardView(
            snippet, [this, snippet] { showEditSheet(snippet); }, [this, snippet] { deleteSnippet(snippet); },
            m_cardColumn);
        // Each new card goes just before the trailing stretch, keeping the store's order.
        m_cardLayout->insertWidget(m_cardLayout->count() - 1, card);
        m_cards.append(card);
        // A record edited in place (or put back) shows its new fields.
        m_snippetConnections.append(
            connect(snippet.get(), &CommandSnippet::changed, this, &SnippetsManagerView::scheduleRender));
    }
    // Exactly one of the empty state and the card list is visible: the empty state when the filter
    // leaves no snippets.
    m_emptyState->setVisible(snippets.isEmpty());
    m_scroll->setVisible(!snippets.isEmpty());
}

void SnippetsManagerView::scheduleRender()
{
    // Requests in the same turn collapse: three record changes in a row cause one render.
    if (m_renderScheduled)
        return;
    m_renderScheduled = true;
    QMetaObject::invokeMethod(this, [this] {
        // The queued call checks again because a direct render in between clears the flag, and a
        // second render would then be redundant.
        if (m_renderScheduled)
            render();
    }, Qt::QueuedConnection);
}

void SnippetsManagerView::showAddSheet()
{
    openSheet(nullptr);
}

void SnippetsManagerView::showEditSheet(const CommandSnippetPtr& snippet)
{
    if (snippet)
        openSheet(snippet);
}

void SnippetsManagerView::openSheet(const CommandSnippetPtr& snippet)
{
    // While either sheet is open a second request is ignored, so at most one sheet exists.
    if (m_addSheet || m_editSheet)
        return;
    auto* sheet = new AddEditSnippetView(m_store, snippet, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    (snippet ? m_editSheet : m_addSheet) = sheet;
    connect(sheet, &QDialog::finished, this, [this] {
        m_addSheet = nullptr;
        m_editSheet = nullptr;
        // An error recorded meanwhile shows now, if the store still holds it.
        QMetaObject::invokeMethod(this, &SnippetsManagerView::updateAlert, Qt::QueuedConnection);
    });
    sheet->open();
}

void SnippetsManagerView::deleteSnippet(const CommandSnippetPtr& snippet)
{
    if (!snippet)
        return;
    ObjectStore& context = m_store.modelContext();
    // The removal is in the model context only until saveSnippets succeeds; on failure rollback
    // undoes it for this record alone.
    context.remove(snippet);
    if (!m_store.saveSnippets()) {
        // The snippet stays: no later save may delete it unasked.
        context.rollback(snippet);
    }
}

void SnippetsManagerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Queued so the alert opens after the view is shown; an error recorded while the view was
    // hidden appears at the next show.
    QMetaObject::invokeMethod(this, &SnippetsManagerView::updateAlert, Qt::QueuedConnection);
}

void SnippetsManagerView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Light to dark or back: build anew once every widget has the new palette.
    if (event->type() != QEvent::PaletteChange || m_rebuildScheduled)
        return;
    m_rebuildScheduled = true;
    QMetaObject::invokeMethod(this, &SnippetsManagerView::rebuild, Qt::QueuedConnection);
}

void SnippetsManagerView::rebuild()
{
    m_rebuildScheduled = false;
    // Filter text, focus and cursor are saved first, as deleting the body destroys the field.
    const QString text = searchText();
    const bool focused = m_filterField->hasFocus();
    const int cursor = m_filterField->cursorPosition();
    // Deleting the body deletes every child, cards included, so the card list is only cleared, not
    // deleted again.
    delete m_body;
    m_cards.clear();
    buildUi();
    m_filterField->setText(text);
    m_filterField->setCursorPosition(cursor);
    if (focused)
        m_filterField->setFocus();
    // Fills the new card column from the store for the restored filter text.
    render();
    m_body->show();
}

void SnippetsManagerView::updateAlert()
{
    const std::optional<QString> error = m_store.persistenceError();
    // With no error, any open alert is closed; its finished handler then drops the pointer and
    // sets the store's error to none.
    if (!error) {
        if (m_alert)
            m_alert->done(QMessageBox::Cancel);
        return;
    }
    // An alert already open takes the new message in place instead of a second alert opening.
    if (m_alert) {
        S::setAlertMessage(m_alert, *error);
        return;
    }
    // Held back while a sheet is open or the view is hidden; the sheet's finished handler and
    // showEvent call this again.
    if (m_addSheet || m_editSheet || !isVisible())
        return;
    QMessageBox* box = S::alert(storageErrorTitle, *error, this);
    // However the alert closes, the store's error goes with it.
    connect(box, &QMessageBox::finished, this, [this] {
        m_alert = nullptr;
        m_store.setPersistenceError(std::nullopt);
    });
    m_alert = box;
    // open() returns at once; the alert stays window-modal until closed.
    box->open();
}
