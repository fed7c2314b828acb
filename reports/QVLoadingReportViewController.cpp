/*
 * Builds the placeholder sheet shown while a report is produced. loadView lays out the title, the
 * subtitle, a panel-coloured card holding a spinner and two lines of text, and a Close button at
 * the bottom right. The spinner and labels are kept as members, so showReportUnavailable can later
 * stop the spinner and rewrite both lines in place.
 */
#include "reports/QVLoadingReportViewController.h"

#include "appearance/QVColors.h"
#include "appearance/QVSpinner.h"
#include "platform/gui/QVLabelStyle.h"
#include "reports/QVReportPageParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace {

constexpr int cardHeight = 92;
constexpr int spinnerSize = 32;

// Gives the colour as a CSS rgb() value for a style sheet; its alpha is dropped.
QString rgb(const QColor &color)
{
    return QStringLiteral("rgb(%1,%2,%3)").arg(color.red()).arg(color.green()).arg(color.blue());
}

} // namespace

QVLoadingReportViewController::QVLoadingReportViewController(std::optional<QString> title,
                                                             std::optional<QString> subtitle, QObject *parent)
    : QVSheetController(parent), reportTitle_(std::move(title)), reportSubtitle_(std::move(subtitle))
{
}

QWidget *QVLoadingReportViewController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("loadingReport"));
    view->resize(780, 570);
    QVSetBackgroundColor(view, QVBackgroundColor());

    // An unset title falls back to "Loading…" and an unset subtitle to an empty line.
    titleLabel_ = QVMakeReportTitle(reportTitle_.value_or(QStringLiteral("Loading\u2026")));
    subtitleLabel_ = QVMakeReportSubtitle(reportSubtitle_.value_or(QString()));
    closeButton_ = new QPushButton(QStringLiteral("Close"));
    closeButton_->setAccessibleName(QStringLiteral("Close"));
    // The lambda passes the button itself to close().
    connect(closeButton_, &QPushButton::clicked, this, [this] { close(closeButton_); });

    QVBoxLayout *layout = QVMakeReportPageLayout(view, QMargins(20, 22, 20, 20), titleLabel_, subtitleLabel_, 0);
    layout->addSpacing(18);
    layout->addWidget(makeCard());
    // The stretch takes the spare height, which keeps the card under the subtitle and the button
    // at the bottom.
    layout->addStretch(1);
    layout->addWidget(closeButton_, 0, Qt::AlignRight);
    return view;
}

QWidget *QVLoadingReportViewController::makeCard()
{
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("loadingCard"));
    // A plain QWidget paints no style-sheet background without WA_StyledBackground. The
    // #loadingCard selector keeps the rounded fill from being applied to the labels inside the
    // card.
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#loadingCard { background-color: %1; border-radius: 8px; }")
                            .arg(rgb(QVPanelBackgroundColor())));
    card->setFixedHeight(cardHeight);

    spinner_ = new QVSpinner;
    spinner_->setFixedSize(spinnerSize, spinnerSize);
    spinner_->setAccessibleName(QStringLiteral("Loading"));
    spinner_->startAnimation();
    loadingLabel_ = QVMakeStyledLabel(QStringLiteral("Loading report\u2026"), 13, QFont::Medium, QVPrimaryTextColor());
    hintLabel_ = QVMakeStyledLabel(QStringLiteral("You can close this window while Quorvane prepares the results."),
                                   12, QFont::Normal, QVSecondaryTextColor());

    // The two lines sit one above and one below the card's middle.
    auto *lines = new QVBoxLayout;
    lines->setSpacing(6);
    lines->addStretch(1);
    lines->addWidget(loadingLabel_);
    lines->addWidget(hintLabel_);
    lines->addStretch(1);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(18, 0, 18, 0);
    row->setSpacing(14);
    row->addWidget(spinner_, 0, Qt::AlignVCenter);
    row->addLayout(lines, 1);
    return card;
}

void QVLoadingReportViewController::showReportUnavailable()
{
    // view() comes first because the spinner and labels are made in loadView and are null until
    // the view is built.
    view();
    spinner_->stopAnimation();
    loadingLabel_->setText(QStringLiteral("The report could not be prepared."));
    hintLabel_->setText(QStringLiteral("Close this window and try again."));
}
