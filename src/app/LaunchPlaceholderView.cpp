/*
 * Builds the launch placeholder: a column with icon and name over two alternative panels, one for
 * failure (red text and Try Again) and one for progress (bar, phase, percentage, caption). Every
 * setter and follow() only stores the given state and calls refresh(), which picks the panel from
 * m_errorMessage and pushes phase and progress into the labels. updateMessageSize keeps the
 * wrapped failure text sized to the window on each refresh and resize. The dark background comes
 * from paintEvent, and each label's style sets a transparent background so it shows through.
 */
#include "app/LaunchPlaceholderView.h"

#include "app/AppBootstrapper.h"

#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Upper bound, in pixels, for the width at which the failure text wraps.
constexpr int maxMessageWidth = 480;
const QColor backgroundColor = QColor::fromRgbF(0.06f, 0.08f, 0.10f);

QFont sizedFont(const QFont& base, int pixelSize, QFont::Weight weight)
{
    QFont font = base;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QString colorStyle(const QColor& color)
{
    return QStringLiteral("color: rgba(%1, %2, %3, %4); background: transparent;")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF());
}

QColor whiteAt(double opacity)
{
    QColor color(Qt::white);
    color.setAlphaF(float(opacity));
    return color;
}

// The program's launch artwork, when one of the named images is installed
// with the program's resources.
QPixmap launchArtwork()
{
    // Names are tried in order; the first that exists and loads wins, and one that exists but
    // fails to load moves on to the next.
    for (const char* name : {"LaunchGlyph", "LaunchMark", "LaunchLogo"}) {
        const QString path = QStringLiteral(":/images/%1.png").arg(QLatin1String(name));
        if (QFile::exists(path)) {
            QPixmap pixmap(path);
            if (!pixmap.isNull())
                return pixmap;
        }
    }
    // A null pixmap tells the constructor to draw terminalGlyph instead.
    return {};
}

// Stands in for the artwork: a terminal prompt glyph.
QPixmap terminalGlyph(const QFont& base, qreal devicePixelRatio)
{
    const int side = 100;
    // The pixmap has devicePixelRatio times the pixels and carries that ratio, so it shows at
    // 100×100 logical pixels but stays sharp: at ratio 2 it holds 200×200 device pixels.
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = whiteAt(0.9);
    // The frame spans 14 to 86 across and 22 to 78 down, inside the 100-pixel square with room for
    // the 4-pixel pen.
    const QRectF frame(14, 22, 72, 56);
    painter.setPen(QPen(ink, 4));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, 10, 10);
    painter.setFont(sizedFont(base, 44, QFont::DemiBold));
    painter.setPen(ink);
    // Moving only the top edge up 4 makes the text box run from 18 to 78, so the centred prompt
    // sits at 48 instead of 50, 2 pixels higher.
    painter.drawText(frame.adjusted(0, -4, 0, 0), Qt::AlignCenter, QStringLiteral(">_"));
    return pixmap;
}

} // namespace

// No error, the first phase, zero progress and no retry action: the progress panel shows and there
// is no button.
LaunchPlaceholderView::LaunchPlaceholderView(QWidget* parent)
    : LaunchPlaceholderView(std::nullopt, BootstrapPhase::preparingStorage, 0.0, {}, parent)
{
}

LaunchPlaceholderView::LaunchPlaceholderView(const std::optional<QString>& errorMessage, BootstrapPhase phase,
                                             double progress, std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent)
    , m_errorMessage(errorMessage)
    , m_phase(phase)
    , m_progress(progress)
    , m_onRetry(std::move(onRetry))
{
    // Read once; each label gets a copy with only pixel size and weight changed.
    const QFont base = font();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    // This stretch and the one at the end keep the content centred vertically.
    column->addStretch(1);

    m_icon = new QLabel(this);
    m_icon->setFixedSize(100, 100);
    m_icon->setAlignment(Qt::AlignCenter);
    QPixmap artwork = launchArtwork();
    if (artwork.isNull()) {
        m_icon->setPixmap(terminalGlyph(base, devicePixelRatioF()));
    } else {
        m_icon->setPixmap(artwork.scaled(QSize(100, 100) * devicePixelRatioF(), Qt::KeepAspectRatio,
                                         Qt::SmoothTransformation));
    }
    column->addWidget(m_icon, 0, Qt::AlignHCenter);

    m_name = new QLabel(QStringLiteral("Brisvane"), this);
    m_name->setFont(sizedFont(base, 14, QFont::DemiBold));
    m_name->setStyleSheet(colorStyle(Qt::white));
    m_name->setAlignment(Qt::AlignCenter);
    column->addWidget(m_name, 0, Qt::AlignHCenter);

    // Failure layout: the message in red, then "Try Again".
    m_failure = new QWidget(this);
    auto* failureColumn = new QVBoxLayout(m_failure);
    failureColumn->setContentsMargins(0, 6, 0, 0);
    failureColumn->setSpacing(8);
    m_message = new QLabel(m_failure);
    m_message->setFont(sizedFont(base, 11, QFont::Normal));
    QColor red(Qt::red);
    red.setAlphaF(0.95f);
    m_message->setStyleSheet(colorStyle(red));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    // Plain text, so an error message is shown literally and never taken as markup.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    failureColumn->addWidget(m_message, 0, Qt::AlignHCenter);
    m_retry = new QPushButton(QString::fromUtf8(retryTitle), m_failure);
    m_retry->setDefault(true);
    m_retry->setAutoDefault(true);
    // The prominent style: filled with the accent colour.
    m_retry->setStyleSheet(QStringLiteral(
        "QPushButton { background: palette(highlight); color: palette(highlighted-text); border: none;"
        " border-radius: 5px; padding: 4px 14px; }"
        "QPushButton:pressed { background: palette(dark); }"));
    // The action is looked up at click time, so setOnRetry or follow can replace it later without
    // a new connection.
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_onRetry)
            m_onRetry();
    });
    failureColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    column->addWidget(m_failure);

    // Progress layout: bar, step, percentage, caption.
    m_progressLayout = new QWidget(this);
    auto* progressColumn = new QVBoxLayout(m_progressLayout);
    progressColumn->setContentsMargins(0, 0, 0, 0);
    progressColumn->setSpacing(8);
    m_bar = new QProgressBar(m_progressLayout);
    // A range of 0 to 1000 gives tenth-of-a-percent steps; refresh maps progress 0 to 1 onto it.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedWidth(190);
    m_bar->setFixedHeight(6);
    m_bar->setStyleSheet(QStringLiteral(
        "QProgressBar { background: rgba(255, 255, 255, 46); border: none; border-radius: 3px; }"
        "QProgressBar::chunk { background: white; border-radius: 3px; }"));
    progressColumn->addWidget(m_bar, 0, Qt::AlignHCenter);
    m_phaseLabel = new QLabel(m_progressLayout);
    m_phaseLabel->setFont(sizedFont(base, 12, QFont::Normal));
    m_phaseLabel->setStyleSheet(colorStyle(whiteAt(0.82)));
    // The texts span the whole width and centre themselves, so a longer
    // text later ("10%" after "0%") is never cut to the width of the first.
    m_phaseLabel->setAlignment(Qt::AlignCenter);
    progressColumn->addWidget(m_phaseLabel);
    m_percent = new QLabel(m_progressLayout);
    m_percent->setFont(sizedFont(base, 11, QFont::DemiBold));
    m_percent->setStyleSheet(colorStyle(whiteAt(0.68)));
    m_percent->setAlignment(Qt::AlignCenter);
    progressColumn->addWidget(m_percent);
    // The caption text never changes; only phase and percentage do.
    m_caption = new QLabel(QString::fromUtf8(caption), m_progressLayout);
    m_caption->setFont(sizedFont(base, 11, QFont::Normal));
    m_caption->setStyleSheet(colorStyle(whiteAt(0.58)));
    m_caption->setAlignment(Qt::AlignCenter);
    progressColumn->addWidget(m_caption);
    column->addWidget(m_progressLayout);

    column->addStretch(1);
    refresh();
}

QString LaunchPlaceholderView::phaseText(BootstrapPhase phase)
{
    switch (phase) {
    case BootstrapPhase::preparingStorage:
        return QStringLiteral("Preparing local storage");
    case BootstrapPhase::configuringSync:
        return QStringLiteral("Configuring sync settings");
    case BootstrapPhase::openingWorkspace:
        return QStringLiteral("Opening workspace database");
    case BootstrapPhase::loadingData:
        return QStringLiteral("Loading startup data");
    case BootstrapPhase::finalizing:
        return QStringLiteral("Finalizing setup");
    }
    // Reached only for a value that is none of the listed phases.
    return {};
}

QString LaunchPlaceholderView::percentText(double progress)
{
    // Truncates rather than rounds: 0.999 shows "99%", 0.5 shows "50%".
    return QString::number(qint64(std::trunc(progress * 100.0))) + QLatin1Char('%');
}

void LaunchPlaceholderView::setErrorMessage(const std::optional<QString>& errorMessage)
{
    m_errorMessage = errorMessage;
    refresh();
}

void LaunchPlaceholderView::setPhase(BootstrapPhase phase)
{
    m_phase = phase;
    refresh();
}

void LaunchPlaceholderView::setProgress(double progress)
{
    m_progress = progress;
    refresh();
}

void LaunchPlaceholderView::setOnRetry(std::function<void()> onRetry)
{
    m_onRetry = std::move(onRetry);
    refresh();
}

void LaunchPlaceholderView::follow(AppBootstrapper& bootstrapper)
{
    // The lambda is tied to this view as context, so Qt drops the connections when either the view
    // or the bootstrapper is destroyed.
    auto update = [this, &bootstrapper] {
        m_errorMessage = bootstrapper.initializationError();
        m_phase = bootstrapper.phase();
        m_progress = bootstrapper.progress();
        refresh();
    };
    connect(&bootstrapper, &AppBootstrapper::initializationErrorChanged, this, update);
    connect(&bootstrapper, &AppBootstrapper::phaseChanged, this, update);
    connect(&bootstrapper, &AppBootstrapper::progressChanged, this, update);
    // A guarded pointer: Try Again does nothing once the bootstrapper is gone, instead of calling
    // into a destroyed object.
    m_onRetry = [bootstrapper = QPointer<AppBootstrapper>(&bootstrapper)] {
        if (bootstrapper)
            bootstrapper->retry();
    };
    // Applied once now, so the view shows the current state without waiting for the first signal.
    update();
}

void LaunchPlaceholderView::refresh()
{
    // Any error message, even an empty one, selects the failure panel.
    const bool failed = m_errorMessage.has_value();
    m_failure->setVisible(failed);
    m_progressLayout->setVisible(!failed);
    m_message->setText(m_errorMessage.value_or(QString()));
    updateMessageSize();
    // The button needs both a failure and an action to show.
    m_retry->setVisible(failed && bool(m_onRetry));
    // Clamped to 0 to 1, then scaled and rounded: 0.4567 becomes 456.7, then 457.
    m_bar->setValue(int(std::lround(std::clamp(m_progress, 0.0, 1.0) * 1000.0)));
    m_phaseLabel->setText(phaseText(m_phase));
    m_percent->setText(percentText(m_progress));
}

void LaunchPlaceholderView::resizeEvent(QResizeEvent* event)
{
    // The base handler runs first; the message size then follows the new width.
    QWidget::resizeEvent(event);
    updateMessageSize();
}

void LaunchPlaceholderView::updateMessageSize()
{
    // Long failure texts wrap at a readable width, centred in the window,
    // and get the whole height their lines need.
    // An empty label has no height for a width (-1): it takes none.
    const int messageWidth = qBound(1, width() - 32, maxMessageWidth);
    // Width is the window width minus the 16-pixel margins on each side, bounded to 1..480: 600
    // gives 480, 300 gives 268. It is fixed before heightForWidth so the height matches this wrap.
    m_message->setFixedWidth(messageWidth);
    const int messageHeight = m_message->text().isEmpty() ? 0 : m_message->heightForWidth(messageWidth);
    // A fixed height keeps the layout from squeezing the wrapped lines; qMax keeps it from going
    // below 0.
    m_message->setFixedHeight(qMax(0, messageHeight));
}

void LaunchPlaceholderView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Only the background is painted here; the child widgets draw over it.
    painter.fillRect(rect(), backgroundColor);
}
