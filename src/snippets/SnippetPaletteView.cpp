/*
 * Shows a dimmed overlay with a centred card for searching the store's snippets and inserting one.
 * Each query change refilters the store, rebuilds a list model whose items carry the delegate's
 * roles, and highlights the first result. The highlight is kept as an id in m_selectedID and is
 * moved by the arrow keys or the pointer. Return or a click picks the highlighted snippet: one
 * with placeholders opens a fill dialog first, otherwise its content goes straight to the insert
 * action. Usage is then recorded and the store's palette flag is cleared. The card is re-sized
 * after every rebuild and resize.
 */
#include "snippets/SnippetPaletteView.h"

#include "model/SnippetsStore.h"
#include "snippets/AddEditSnippetView.h"
#include "snippets/PaletteRowView.h"
#include "snippets/PlaceholderFillView.h"
#include "snippets/RoundedPanel.h"
#include "snippets/SnippetStyle.h"
#include "widgets/SymbolIcon.h"

#include <QCursor>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

namespace S = SnippetStyle;

namespace {

bool isPaletteToggle(const QKeyEvent* key)
{
    // Only Control, Shift and Alt are compared, so Ctrl+Shift+Space matches even with Meta held,
    // while Ctrl+Alt+Shift+Space does not.
    const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    return key->key() == Qt::Key_Space && mods == (Qt::ControlModifier | Qt::ShiftModifier);
}

// A key and what it does, as the footer lists them; they are not buttons.
QWidget* keyHint(const QString& key, const QString& label, QWidget* parent)
{
    auto* hint = new QWidget(parent);
    auto* row = new QHBoxLayout(hint);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // The invalid QColor as the stroke means the key box gets no outline.
    auto* keyBox = new RoundedPanel(S::quaternaryFill(parent->palette()), QColor(), 4, hint);
    auto* keyLayout = new QHBoxLayout(keyBox);
    keyLayout->setContentsMargins(5, 2, 5, 2);
    keyLayout->addWidget(S::textLabel(key, S::monospacedFont(10, QFont::Medium), S::secondaryLabel(parent->palette()), keyBox));
    row->addWidget(keyBox);
    row->addWidget(S::textLabel(label, S::font(10), S::tertiaryLabel(parent->palette()), hint));
    return hint;
}

} // namespace

SnippetPaletteView::SnippetPaletteView(SnippetsStore& store, InsertAction onInsert, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_onInsert(std::move(onInsert))
{
    setObjectName(QStringLiteral("snippetPalette"));
    // Keeps mouse presses on the overlay from reaching the widgets beneath it.
    setAttribute(Qt::WA_NoMousePropagation);
    buildCard();
    // Giving the palette the focus puts it in the search field.
    setFocusProxy(m_searchField);
    // On store changes the list is rebuilt without resetting m_selectedID. If that id has dropped
    // out of the results, no row is drawn highlighted, but the id is kept.
    connect(&m_store, &SnippetsStore::allSnippetsChanged, this, &SnippetPaletteView::render);
    // On appearing: an empty query, the first snippet highlighted.
    queryChanged();
}

SnippetPaletteView::~SnippetPaletteView() = default;

QString SnippetPaletteView::countText(int count)
{
    return QString::number(count) + QStringLiteral(" snippet") + (count == 1 ? QString() : QStringLiteral("s"));
}

QString SnippetPaletteView::emptyMessage(const QString& query)
{
    if (query.isEmpty())
        return QStringLiteral("No snippets saved yet");
    return QStringLiteral("No results for \"") + query + QLatin1Char('"');
}

void SnippetPaletteView::buildCard()
{
    const QPalette& pal = palette();
    auto* card = new RoundedPanel(S::controlBackground(pal), S::separator(pal), 14, this);
    card->setObjectName(QStringLiteral("paletteCard"));
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(32);
    shadow->setOffset(0, 12);
    shadow->setColor(QColor(0, 0, 0, 128));
    card->setGraphicsEffect(shadow);
    m_card = card;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Search row.
    auto* search = new QWidget(card);
    auto* searchRow = new QHBoxLayout(search);
    searchRow->setContentsMargins(16, 13, 16, 13);
    searchRow->setSpacing(10);
    auto* mark = new QLabel(search);
    mark->setPixmap(SymbolIcon::pixmap(SymbolIcon::Name::prompt, 16, S::accent(pal), devicePixelRatioF()));
    searchRow->addWidget(mark);
    m_searchField = S::plainLineEdit(QStringLiteral("Search snippets…"), 15, search);
    m_searchField->setObjectName(QStringLiteral("paletteSearchField"));
    // The filter sees the navigation keys before the line edit does; see eventFilter.
    m_searchField->installEventFilter(this);
    connect(m_searchField, &QLineEdit::textChanged, this, &SnippetPaletteView::queryChanged);
    searchRow->addWidget(m_searchField, 1);
    m_clearButton = SymbolIcon::button(SymbolIcon::Name::xmarkCircleFill, 16, S::tertiaryLabel(pal), QString(), search);
    m_clearButton->setObjectName(QStringLiteral("clearQueryButton"));
    // The clear button never takes the focus, so typing continues in the search field after a
    // click.
    m_clearButton->setFocusPolicy(Qt::NoFocus);
    m_clearButton->setAccessibleName(QStringLiteral("Clear search"));
    // Setting empty text emits textChanged, so queryChanged runs just as it does for typed input.
    connect(m_clearButton, &QToolButton::clicked, this, [this] { setQuery(QString()); });
    searchRow->addWidget(m_clearButton);
    column->addWidget(search);
    column->addWidget(S::divider(card));

    // The list, or the empty state.
    m_rows = new QStandardItemModel(this);
    m_list = new QListView(card);
    m_list->setObjectName(QStringLiteral("paletteList"));
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new PaletteRowView(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    // The list never takes the focus or a selection. The highlight is drawn from selectedRole, and
    // keys reach it only through the search field's filter.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setMouseTracking(true);
    m_list->viewport()->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setUniformItemSizes(false);
    QPalette listPalette = m_list->palette();
    // A transparent base lets the card's rounded fill show through behind the rows.
    listPalette.setColor(QPalette::Base, Qt::transparent);
    m_list->setPalette(listPalette);
    m_list->viewport()->setAutoFillBackground(false);
    // The pointer highlights the row it moves onto. Only a real move counts:
    // a list that scrolls or refills under a resting pointer keeps the
    // highlight where the keyboard put it.
    m_list->viewport()->installEventFilter(this);
    // Seeded with the current pointer position, so a first MouseMove at the spot where the pointer
    // already rests is not taken as a move.
    m_restingPointer = QCursor::pos();
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        // The id is matched against a fresh filter result because the model items carry only role
        // data, not the snippets themselves.
        const QUuid id = index.data(PaletteRowView::idRole).toUuid();
        for (const CommandSnippetPtr& snippet : displayedSnippets()) {
            if (snippet->id() == id) {
                chooseSnippet(snippet);
                return;
            }
        }
    });
    column->addWidget(m_list);

    m_emptyState = new QWidget(card);
    m_emptyState->setObjectName(QStringLiteral("paletteEmptyState"));
    auto* empty = new QVBoxLayout(m_emptyState);
    empty->setContentsMargins(16, 32, 16, 32);
    empty->setSpacing(8);
    auto* emptyIcon = new QLabel(m_emptyState);
    emptyIcon->setPixmap(SymbolIcon::pixmap(SymbolIcon::Name::docTextMagnifyingglass, 28, S::tertiaryLabel(pal), devicePixelRatioF()));
    emptyIcon->setAlignment(Qt::AlignCenter);
    empty->addWidget(emptyIcon);
    m_emptyMessage = S::textLabel(QString(), S::font(12), S::tertiaryLabel(pal), m_emptyState);
    m_emptyMessage->setObjectName(QStringLiteral("emptyMessage"));
    m_emptyMessage->setAlignment(Qt::AlignCenter);
    m_emptyMessage->setWordWrap(true);
    empty->addWidget(m_emptyMessage);
    m_emptyHint = S::textLabel(emptyHint, S::font(11), S::withOpacity(S::tertiaryLabel(pal), 0.6), m_emptyState);
    m_emptyHint->setObjectName(QStringLiteral("emptyHint"));
    m_emptyHint->setAlignment(Qt::AlignCenter);
    empty->addWidget(m_emptyHint);
    column->addWidget(m_emptyState);

    column->addWidget(S::divider(card));
    column->addWidget(buildFooter());
}

QWidget* SnippetPaletteView::buildFooter()
{
    const QPalette& pal = palette();
    auto* footer = new QWidget(m_card);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(16);
    row->addWidget(keyHint(QStringLiteral("↑↓"), QStringLiteral("Navigate"), footer));
    row->addWidget(keyHint(QStringLiteral("↵"), QStringLiteral("Insert"), footer));
    row->addWidget(keyHint(QStringLiteral("Esc"), QStringLiteral("Dismiss"), footer));
    row->addStretch(1);
    m_countLabel = S::textLabel(QString(), S::font(10), S::tertiaryLabel(pal), footer);
    m_countLabel->setObjectName(QStringLiteral("countLabel"));
    row->addWidget(m_countLabel);
    QWidget* line = S::divider(footer, 0, true);
    line->setFixedHeight(12);
    row->addWidget(line);
    m_newSnippetButton = S::plainButton(QStringLiteral("New Snippet"), S::accent(pal), footer);
    m_newSnippetButton->setObjectName(QStringLiteral("newSnippetButton"));
    m_newSnippetButton->setFont(S::font(10, QFont::Medium));
    m_newSnippetButton->setIcon(QIcon(SymbolIcon::pixmap(SymbolIcon::Name::plus, 10, S::accent(pal), devicePixelRatioF())));
    m_newSnippetButton->setIconSize(QSize(10, 10));
    m_newSnippetButton->setFocusPolicy(Qt::NoFocus);
    connect(m_newSnippetButton, &QPushButton::clicked, this, &SnippetPaletteView::showAddSheet);
    row->addWidget(m_newSnippetButton);
    return footer;
}

QString SnippetPaletteView::query() const
{
    return m_searchField->text();
}

void SnippetPaletteView::setQuery(const QString& query)
{
    m_searchField->setText(query);
}

QList<CommandSnippetPtr> SnippetPaletteView::displayedSnippets() const
{
    return m_store.filteredSnippets(query());
}

void SnippetPaletteView::queryChanged()
{
    // The clear button is shown only while the query is non-empty.
    m_clearButton->setVisible(!query().isEmpty());
    const QList<CommandSnippetPtr> snippets = displayedSnippets();
    // Every query change resets the highlight to the first result, or to none when nothing
    // matches.
    m_selectedID = snippets.isEmpty() ? std::nullopt : std::optional<QUuid>(snippets.first()->id());
    render();
    // The id here equals m_selectedID, so setSelectedID scrolls to the first row only if the list
    // is visible.
    if (m_selectedID)
        setSelectedID(m_selectedID);
}

void SnippetPaletteView::render()
{
    const QList<CommandSnippetPtr> snippets = displayedSnippets();
    // clear() resets the scroll position. It is saved here and restored at the end, so a
    // store-driven rebuild does not jump the view.
    const int scroll = m_list->verticalScrollBar()->value();
    m_rows->clear();
    for (const CommandSnippetPtr& snippet : snippets) {
        auto* item = new QStandardItem;
        item->setData(snippet->title(), PaletteRowView::titleRole);
        item->setData(snippet->id(), PaletteRowView::idRole);
        item->setData(snippet->content(), PaletteRowView::contentRole);
        item->setData(snippet->tags(), PaletteRowView::tagsRole);
        // Rows are built already flagged, so no separate markSelection pass is needed after a
        // rebuild.
        item->setData(m_selectedID && *m_selectedID == snippet->id(), PaletteRowView::selectedRole);
        item->setEditable(false);
        m_rows->appendRow(item);
    }
    const bool empty = snippets.isEmpty();
    m_list->setVisible(!empty);
    m_emptyState->setVisible(empty);
    m_emptyMessage->setText(emptyMessage(query()));
    // The hint appears only in the empty state with no query. With a query, the message alone
    // explains why nothing is shown.
    m_emptyHint->setVisible(query().isEmpty());
    m_countLabel->setText(countText(int(snippets.size())));
    // The card is laid out before the scroll value is restored, because the list's height, and so
    // its scroll range, depends on the row count. The scroll bar clamps a value beyond the new
    // maximum.
    layoutCard();
    m_list->verticalScrollBar()->setValue(scroll);
}

void SnippetPaletteView::setSelectedID(const std::optional<QUuid>& id)
{
    // Computed before the assignment, because afterwards the two values would always be equal.
    const bool changed = id != m_selectedID;
    m_selectedID = id;
    markSelection();
    // Scrolling happens for a new id, even while the list is hidden, or for the same id while the
    // list is visible. It never happens when there is no id.
    if (!id || (!changed && !m_list->isVisible()))
        return;
    // Centre the highlighted row.
    for (int row = 0; row < m_rows->rowCount(); ++row) {
        const QModelIndex index = m_rows->index(row, 0);
        if (index.data(PaletteRowView::idRole).toUuid() == *id) {
            m_list->scrollTo(index, QAbstractItemView::PositionAtCenter);
            break;
        }
    }
}

void SnippetPaletteView::markSelection()
{
    for (int row = 0; row < m_rows->rowCount(); ++row) {
        QStandardItem* item = m_rows->item(row);
        const bool selected = m_selectedID && item->data(PaletteRowView::idRole).toUuid() == *m_selectedID;
        // Only rows whose flag differs are written, so moving the highlight touches at most the
        // old row and the new one.
        if (item->data(PaletteRowView::selectedRole).toBool() != selected)
            item->setData(selected, PaletteRowView::selectedRole);
    }
}

void SnippetPaletteView::moveSelection(int delta)
{
    const QList<CommandSnippetPtr> snippets = displayedSnippets();
    if (snippets.isEmpty())
        return;
    const qsizetype count = snippets.size();
    qsizetype current = -1;
    // The search is skipped entirely when there is no highlighted id.
    for (qsizetype i = 0; i < count && m_selectedID; ++i) {
        if (snippets.at(i)->id() == *m_selectedID) {
            current = i;
            break;
        }
    }
    qsizetype next;
    // When nothing is highlighted, or the highlighted id is filtered out, Down starts at the first
    // row and Up at the last.
    if (current < 0)
        next = delta > 0 ? 0 : count - 1;
    else
        next = ((current + delta) % count + count) % count;
    setSelectedID(snippets.at(next)->id());
}

void SnippetPaletteView::confirmSelection()
{
    // With no highlight, Return does nothing.
    if (!m_selectedID)
        return;
    // If the highlighted id is no longer among the filtered results, nothing is chosen.
    for (const CommandSnippetPtr& snippet : displayedSnippets()) {
        if (snippet->id() == *m_selectedID) {
            chooseSnippet(snippet);
            return;
        }
    }
}

void SnippetPaletteView::chooseSnippet(const CommandSnippetPtr& snippet)
{
    // Picks are ignored while m_fillSheet is set, so a second Return or click cannot open another
    // fill dialog on top of the first.
    if (!snippet || m_fillSheet)
        return;
    if (!snippet->placeholders().isEmpty()) {
        auto* sheet = new PlaceholderFillView(
            snippet, [this, snippet](const QString& text) { insert(snippet, text); }, this);
        // open() shows the dialog window-modally and returns at once. Insertion therefore happens
        // later, through the confirm lambda, and the dialog deletes itself once it is closed.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        m_fillSheet = sheet;
        sheet->open();
        return;
    }
    // A snippet without placeholders is inserted exactly as stored.
    insert(snippet, snippet->content());
}

void SnippetPaletteView::insert(const CommandSnippetPtr& snippet, const QString& text)
{
    // The store's outcome is not looked at: a failed save keeps its own message.
    m_store.recordUsage(snippet);
    if (m_onInsert)
        m_onInsert(text);
    // Hiding is done by clearing the store's palette flag, not by calling hide() on this widget.
    hidePalette();
}

void SnippetPaletteView::hidePalette()
{
    m_store.setPaletteVisible(false);
}

void SnippetPaletteView::showAddSheet()
{
    // A second click while the add dialog is open does nothing.
    if (m_addSheet)
        return;
    auto* sheet = new AddEditSnippetView(m_store, nullptr, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_addSheet = sheet;
    sheet->open();
}

void SnippetPaletteView::pointerMoved(const QMouseEvent* event)
{
    const QPoint global = event->globalPosition().toPoint();
    // The comparison uses global screen coordinates, so an event that arrives while the pointer
    // stays put on screen is dropped.
    if (global == m_restingPointer)
        return;
    m_restingPointer = global;
    const QModelIndex index = m_list->indexAt(event->position().toPoint());
    // A pointer over empty space below the last row leaves the highlight where it is.
    if (!index.isValid())
        return;
    // The row is under the pointer, so in view already: scrolling it would
    // only bring another row under the pointer.
    m_selectedID = index.data(PaletteRowView::idRole).toUuid();
    markSelection();
}

bool SnippetPaletteView::eventFilter(QObject* watched, QEvent* event)
{
    // Viewport events are only observed and never consumed, so the list still receives its clicks.
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseMove)
            pointerMoved(static_cast<QMouseEvent*>(event));
        return QWidget::eventFilter(watched, event);
    }
    if (watched != m_searchField)
        return QWidget::eventFilter(watched, event);
    // ShortcutOverride is handled as well as KeyPress: Qt sends ShortcutOverride first, and
    // accepting it keeps a window shortcut with the same keys from firing, so the KeyPress then
    // reaches this filter.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool toggle = isPaletteToggle(key);
    // Shift is allowed in plain keys, so Shift+Up still moves the highlight. The toggle is tested
    // separately because it requires modifiers.
    const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const bool handled = toggle
                         || (plain && (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return
                                       || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Up
                                       || key->key() == Qt::Key_Down));
    if (!handled)
        return QWidget::eventFilter(watched, event);
    // The override only claims the key. The action runs on the KeyPress that follows, so each key
    // press acts once.
    if (event->type() == QEvent::ShortcutOverride) {
        // Ours, not a window shortcut's.
        event->accept();
        return true;
    }
    // Return and Enter both fall through to confirmSelection.
    if (toggle || key->key() == Qt::Key_Escape)
        hidePalette();
    else if (key->key() == Qt::Key_Up)
        moveSelection(-1);
    else if (key->key() == Qt::Key_Down)
        moveSelection(1);
    else
        confirmSelection();
    return true;
}

void SnippetPaletteView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // 0.45 × 255 = 114.75, which int() truncates to an alpha of 114.
    painter.fillRect(rect(), QColor(0, 0, 0, int(0.45 * 255)));
}

void SnippetPaletteView::mousePressEvent(QMouseEvent* event)
{
    // A press outside the card dismisses the palette. The event is accepted in both cases, so it
    // never propagates to the parent.
    if (!m_card->geometry().contains(event->position().toPoint()))
        hidePalette();
    event->accept();
}

void SnippetPaletteView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutCard();
}

void SnippetPaletteView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    layoutCard();
    // Typing goes to the search at once when the keyboard was in this pane
    // (or nowhere); the palettes of the other panes leave it where it is.
    QWidget* focused = window()->focusWidget();
    // The focus moves to the search field when no widget has focus, when the focused widget is
    // hidden, or when it lies inside this palette's parent widget.
    if (!focused || !focused->isVisible() || (parentWidget() && parentWidget()->isAncestorOf(focused)))
        m_searchField->setFocus(Qt::OtherFocusReason);
}

void SnippetPaletteView::layoutCard()
{
    // The card is as wide as the room left after both side insets, capped at maximumCardWidth and
    // never negative. Any remaining width is split evenly on both sides by left.
    const int cardWidth = std::max(0, std::min(maximumCardWidth, width() - 2 * cardSideInset));
    const int left = (width() - cardWidth) / 2;
    // A first geometry gives the card its final width at a height of at least 1, so that the row
    // heights below are measured against that width.
    m_card->setGeometry(left, cardTopOffset, cardWidth, std::max(m_card->height(), 1));
    m_card->layout()->activate();
    // isVisibleTo checks the visibility that render set, not whether the list is on screen, so
    // sizing also works before the palette is shown.
    if (m_list->isVisibleTo(m_card)) {
        int height = 0;
        // Summing stops once the cap is reached, so a long list does not measure every row. The
        // list is then fixed to the sum or to the cap, whichever is smaller.
        for (int row = 0; row < m_rows->rowCount() && height < maximumListHeight; ++row)
            height += m_list->sizeHintForRow(row);
        m_list->setFixedHeight(std::min(height, maximumListHeight));
    }
    // The layout is activated again so the list's new fixed height is included in the card's
    // height.
    m_card->layout()->activate();
    // When the layout supports height-for-width, the card's height is computed for the exact card
    // width. Otherwise the size hint's height is used.
    const int cardHeight = m_card->layout()->hasHeightForWidth() ? m_card->layout()->totalHeightForWidth(cardWidth)
                                                                 : m_card->sizeHint().height();
    m_card->setGeometry(left, cardTopOffset, cardWidth, cardHeight);
}
