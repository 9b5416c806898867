/*
 * Builds the Terminal settings page from four sections: text, cursor, history and SSH. Font, size
 * and cursor controls write to the theme store, and the store's change signals call showFont and
 * showCursor to redraw them; those methods set widgets without writing back, since the pickers
 * react to user activation and the size stepper and blink toggle are blocked while set.
 * Scrollback, keepalive and agent forwarding are loaded from user defaults before their signals
 * are connected, then saved through SessionSettings keys on each change. A spin box subclass
 * raises a too-small typed line count to the minimum and reveals a note, and the agent row shows
 * only while forwarding is on.
 */
#include "settings/TerminalSettingsTab.h"

#include "model/SSHAgentSocket.h"
#include "model/ThemeStore.h"
#include "platform/UserDefaults.h"
#include "session/SessionSettings.h"
#include "session/TerminalNSView.h"
#include "settings/FontPreview.h"
#include "widgets/SegmentedControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace {

// Order matches the Block, Underline, Bar segments, so a segment index maps straight to a style.
const QList<TerminalTheme::CursorStyle> cursorStyles{TerminalTheme::CursorStyle::block,
                                                     TerminalTheme::CursorStyle::underline,
                                                     TerminalTheme::CursorStyle::bar};

// A line count typed below the least a terminal keeps becomes that least,
// and says so, rather than going back to the value before without a word.
class ScrollbackSpinBox : public QSpinBox
{
public:
    using QSpinBox::QSpinBox;
    std::function<void()> onRaisedToMinimum;

protected:
    void fixup(QString& input) const override
    {
        // Prefix, suffix and group separators are stripped so only the number is parsed; were the
        // minimum 1000, typing "50 lines" would become "1,000 lines" and show the note.
        QString digits = input;
        if (!suffix().isEmpty() && digits.endsWith(suffix()))
            digits.chop(suffix().size());
        if (!prefix().isEmpty() && digits.startsWith(prefix()))
            digits.remove(0, prefix().size());
        digits.remove(locale().groupSeparator());
        bool ok = false;
        const qint64 typed = locale().toLongLong(digits.trimmed(), &ok);
        // Non-numbers and values above the maximum fall to the base fixup instead.
        if (ok && typed < minimum()) {
            input = prefix() + textFromValue(minimum()) + suffix();
            if (onRaisedToMinimum)
                onRaisedToMinimum();
            return;
        }
        QSpinBox::fixup(input);
    }
};

} // namespace

QString TerminalSettingsTab::scrollbackRaisedText()
{
    // The minimum is formatted for the user's locale, with group separators.
    return QStringLiteral("Set to %1 lines, the fewest a terminal keeps.")
        .arg(QLocale().toString(SessionSettings::minimumScrollbackLines));
}

QList<TerminalSettingsTab::KeepaliveChoice> TerminalSettingsTab::keepaliveChoices()
{
    // Intervals are in seconds; 0 is the Off entry.
    return {{QStringLiteral("Off"), 0},
            {QStringLiteral("Every 15 seconds"), 15},
            {QStringLiteral("Every 30 seconds"), 30},
            {QStringLiteral("Every minute"), 60},
            {QStringLiteral("Every 2 minutes"), 120}};
}

QList<TerminalSettingsTab::FontChoice> TerminalSettingsTab::fontChoices()
{
    // System Mono is always first; the loop skips it so it is not listed twice, and adds only
    // installed monospaced, non-private families, each as both display text and stored name.
    QList<FontChoice> choices{{systemMonoName, systemMonoName}};
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isFixedPitch(family) && !QFontDatabase::isPrivateFamily(family)
            && family != systemMonoName)
            choices.append({family, family});
    }
    return choices;
}

TerminalSettingsTab::AgentStatus TerminalSettingsTab::agentStatus(const std::optional<QString>& socketPath)
{
    // No path gives "Not available"; a path that is empty or names no existing file is shown as is
    // but marked unavailable.
    if (!socketPath)
        return {QStringLiteral("Not available"), false};
    return {*socketPath, !socketPath->isEmpty() && QFileInfo::exists(*socketPath)};
}

TerminalSettingsTab::TerminalSettingsTab(const SettingsEnvironment& environment, QWidget* parent)
    : SettingsForm(parent), m_environment(environment)
{
    setObjectName(QStringLiteral("terminalTab"));
    ThemeStore* themeStore = m_environment.themeStore;
    UserDefaults* defaults = m_environment.defaults;

    // Text
    QFormLayout* text = addSection(QStringLiteral("Text"), QStringLiteral("textSection"));
    m_fontPicker = new QComboBox(lastSection());
    m_fontPicker->setObjectName(QStringLiteral("fontPicker"));
    for (const FontChoice& choice : fontChoices())
        m_fontPicker->addItem(choice.display, choice.name);
    m_fontPicker->setMaxVisibleItems(16);
    text->addRow(QStringLiteral("Font:"), m_fontPicker);
    // activated fires only for user choices, so showFont setting the index does not write the font
    // back.
    connect(m_fontPicker, &QComboBox::activated, this, [this, themeStore](int index) {
        themeStore->setFontName(m_fontPicker->itemData(index).toString());
    });

    m_sizeStepper = new QSpinBox(lastSection());
    m_sizeStepper->setObjectName(QStringLiteral("fontSizeStepper"));
    m_sizeStepper->setRange(8, 24);
    m_sizeStepper->setSingleStep(1);
    m_sizeStepper->setSuffix(QStringLiteral(" pt"));
    // With keyboard tracking off, the size is written only when editing ends, not at each
    // keystroke, so typing "12" never stores 1 first.
    m_sizeStepper->setKeyboardTracking(false);
    m_sizeStepper->setMaximumWidth(110);
    text->addRow(QStringLiteral("Size:"), m_sizeStepper);
    connect(m_sizeStepper, &QSpinBox::valueChanged, this, [themeStore](int size) {
        themeStore->setFontSize(size);
    });

    m_preview = new FontPreview(*themeStore, lastSection());
    text->addRow(m_preview);
    connect(themeStore, &ThemeStore::fontNameChanged, this, &TerminalSettingsTab::showFont);
    connect(themeStore, &ThemeStore::fontSizeChanged, this, &TerminalSettingsTab::showFont);
    // Fills the font controls from the store before any change arrives.
    showFont();

    // Cursor
    QFormLayout* cursor = addSection(QStringLiteral("Cursor"), QStringLiteral("cursorSection"));
    m_cursorStyle = new SegmentedControl({QStringLiteral("Block"), QStringLiteral("Underline"), QStringLiteral("Bar")},
                                         lastSection());
    m_cursorStyle->setObjectName(QStringLiteral("cursorStylePicker"));
    m_cursorStyle->setMaximumWidth(300);
    cursor->addRow(QStringLiteral("Style:"), m_cursorStyle);
    connect(m_cursorStyle, &SegmentedControl::activated, this, [themeStore](int index) {
        // An index outside the three segments falls back to block.
        themeStore->setCursorStyle(cursorStyles.value(index, TerminalTheme::CursorStyle::block));
    });
    m_cursorBlinks = new QCheckBox(QStringLiteral("Blinking cursor"), lastSection());
    m_cursorBlinks->setObjectName(QStringLiteral("cursorBlinksToggle"));
    cursor->addRow(QString(), m_cursorBlinks);
    // toggled also fires when the box is set in code, which is why showCursor blocks it while
    // setting it.
    connect(m_cursorBlinks, &QCheckBox::toggled, themeStore, &ThemeStore::setCursorBlinks);
    connect(themeStore, &ThemeStore::cursorStyleChanged, this, &TerminalSettingsTab::showCursor);
    connect(themeStore, &ThemeStore::cursorBlinksChanged, this, &TerminalSettingsTab::showCursor);
    showCursor();

    // History
    QFormLayout* history = addSection(QStringLiteral("History"), QStringLiteral("historySection"));
    auto* scrollback = new ScrollbackSpinBox(lastSection());
    // The typed pointer is kept for the callback below; the field holds it as a plain spin box.
    m_scrollback = scrollback;
    m_scrollback->setObjectName(QStringLiteral("scrollbackStepper"));
    m_scrollback->setRange(SessionSettings::minimumScrollbackLines, SessionSettings::maximumScrollbackLines);
    m_scrollback->setSingleStep(SessionSettings::scrollbackStep);
    m_scrollback->setGroupSeparatorShown(true);
    m_scrollback->setSuffix(QStringLiteral(" lines"));
    m_scrollback->setKeyboardTracking(false);
    m_scrollback->setMaximumWidth(160);
    // Set before valueChanged is connected, so loading the stored value neither saves it again nor
    // hides the note.
    m_scrollback->setValue(SessionSettings::scrollbackLines(*defaults));
    history->addRow(QStringLiteral("Scrollback:"), m_scrollback);
    m_scrollbackNote = secondaryLabel(scrollbackRaisedText(), lastSection());
    m_scrollbackNote->setObjectName(QStringLiteral("scrollbackNote"));
    // It answers what was just typed: in the text colour, not a hint's.
    m_scrollbackNote->setForegroundRole(QPalette::WindowText);
    m_scrollbackNote->hide();
    history->addRow(QString(), m_scrollbackNote);
    // Raising to the minimum sets the value to the minimum, and the handler below leaves the note
    // up for that value.
    scrollback->onRaisedToMinimum = [this] { m_scrollbackNote->show(); };
    connect(m_scrollback, &QSpinBox::valueChanged, this, [this, defaults](int lines) {
        defaults->setInt(SessionSettings::scrollbackLinesKey, lines);
        // The note stands while the raised value does.
        if (lines != SessionSettings::minimumScrollbackLines)
            m_scrollbackNote->hide();
    });
    addFooter(QStringLiteral("Lines of history each terminal keeps. When it is full, the oldest lines are dropped; "
                             "a smaller number also trims the open terminals."));

    // SSH
    QFormLayout* ssh = addSection(QStringLiteral("SSH"), QStringLiteral("sshSection"));
    m_keepalive = new QComboBox(lastSection());
    m_keepalive->setObjectName(QStringLiteral("keepalivePicker"));
    for (const KeepaliveChoice& choice : keepaliveChoices())
        m_keepalive->addItem(choice.title, choice.seconds);
    const qint64 storedInterval =
        defaults->intValue(SessionSettings::keepaliveIntervalKey, SessionSettings::defaultKeepaliveInterval);
    // A stored interval that is none of the choices finds no item; the box then has no selection
    // and the placeholder below shows it, such as "Every 45 seconds".
    m_keepalive->setCurrentIndex(m_keepalive->findData(int(storedInterval)));
    m_keepalive->setPlaceholderText(QStringLiteral("Every %1 seconds").arg(storedInterval));
    ssh->addRow(QStringLiteral("Keep connections alive:"), m_keepalive);
    connect(m_keepalive, &QComboBox::activated, this, [this, defaults](int index) {
        // Saves the chosen item's seconds, not its index.
        defaults->setInt(SessionSettings::keepaliveIntervalKey, m_keepalive->itemData(index).toInt());
    });

    m_agentForwarding = new QCheckBox(QStringLiteral("Forward SSH agent"), lastSection());
    m_agentForwarding->setObjectName(QStringLiteral("agentForwardingToggle"));
    // Set before the toggled connection, so loading does not save it again.
    m_agentForwarding->setChecked(SessionSettings::agentForwardingEnabled(*defaults));
    ssh->addRow(QString(), m_agentForwarding);

    m_agentRow = new QWidget(lastSection());
    auto* agentLayout = new QVBoxLayout(m_agentRow);
    agentLayout->setContentsMargins(0, 0, 0, 0);
    agentLayout->setSpacing(4);
    m_agentPath = new QLabel(m_agentRow);
    m_agentPath->setObjectName(QStringLiteral("agentSocketLabel"));
    m_agentPath->setTextFormat(Qt::PlainText);
    m_agentPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont caption = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The path font is 85% of the tab's, never below 7 points: 13 gives 11.05, while 8 gives 6.8,
    // raised to 7.
    caption.setPointSizeF(std::max(7.0, font().pointSizeF() * 0.85));
    m_agentPath->setFont(caption);
    // An ignored horizontal size keeps a long socket path from widening the form; it is cut off
    // instead.
    m_agentPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    agentLayout->addWidget(m_agentPath);
    m_agentWarning = new QLabel(QStringLiteral("\u26A0 No SSH agent found (SSH_AUTH_SOCK isn't set)."), m_agentRow);
    m_agentWarning->setObjectName(QStringLiteral("agentWarningLabel"));
    m_agentWarning->setTextFormat(Qt::PlainText);
    m_agentWarning->setWordWrap(true);
    QPalette orange = m_agentWarning->palette();
    // A fixed orange, unlike the palette roles used elsewhere, so it stays the same in light and
    // dark.
    orange.setColor(QPalette::WindowText, QColor(0xe0, 0x7b, 0x00));
    m_agentWarning->setPalette(orange);
    agentLayout->addWidget(m_agentWarning);
    ssh->addRow(QStringLiteral("Agent socket:"), m_agentRow);
    connect(m_agentForwarding, &QCheckBox::toggled, this, [this, defaults](bool on) {
        defaults->setBool(SessionSettings::agentForwardingEnabledKey, on);
        // Saves first, then shows or hides the agent row to match.
        showAgentRow();
    });
    showAgentRow();
    addFooter(QStringLiteral("Keepalive stops idle connections from dropping. Agent forwarding lets servers use keys "
                             "from this computer's SSH agent; it applies to new connections."));
    addStretch();
}

void TerminalSettingsTab::showFont()
{
    ThemeStore* themeStore = m_environment.themeStore;
    // The font the terminal really draws with: a stored family that is not
    // installed here (a default made elsewhere, say) shows as "System Mono",
    // which stands in for it. The stored name stays as it is.
    const QString stored = themeStore->fontName();
    // installedFamily gives nullopt for a family not installed here, which selects the System Mono
    // entry; an installed family that is not monospaced is found by none of the items, so the
    // index is -1 and the placeholder shows the stored name.
    const std::optional<QString> family = TerminalNSView::installedFamily(stored);
    const int index = m_fontPicker->findData(family.value_or(systemMonoName));
    m_fontPicker->setCurrentIndex(index);
    m_fontPicker->setToolTip(family || stored == systemMonoName
                                 ? QString()
                                 : QStringLiteral("\"%1\" is not installed; System Mono is used instead.").arg(stored));
    // An installed family that is not monospaced is none of the choices.
    m_fontPicker->setPlaceholderText(stored);
    const QSignalBlocker blocker(m_sizeStepper);
    // A fractional size such as 12.5 shows as 12; the blocker keeps that rounded value from being
    // written back to the store.
    m_sizeStepper->setValue(int(std::floor(themeStore->fontSize())));
}

void TerminalSettingsTab::showCursor()
{
    ThemeStore* themeStore = m_environment.themeStore;
    // Style and blink state are both reread, since either change signal calls this.
    m_cursorStyle->setCurrentIndex(int(cursorStyles.indexOf(themeStore->cursorStyle())));
    const QSignalBlocker blocker(m_cursorBlinks);
    m_cursorBlinks->setChecked(themeStore->cursorBlinks());
}

void TerminalSettingsTab::showAgentRow()
{
    const bool on = m_agentForwarding->isChecked();
    // The row's form label is found through the section's layout so it can be hidden along with
    // the row.
    QWidget* label = qobject_cast<QFormLayout*>(m_agentRow->parentWidget()->layout())->labelForField(m_agentRow);
    m_agentRow->setVisible(on);
    if (label)
        label->setVisible(on);
    if (!on)
        return;
    // The socket path is looked up afresh each time the row is shown, so it reflects the current
    // environment.
    const AgentStatus status = agentStatus(sshAgentSocketPath());
    m_agentPath->setText(status.text);
    m_agentPath->setToolTip(QString());
    // An unavailable path is drawn in the placeholder colour, with the warning shown beneath it.
    m_agentPath->setForegroundRole(status.available ? QPalette::WindowText : QPalette::PlaceholderText);
    m_agentWarning->setVisible(!status.available);
}
