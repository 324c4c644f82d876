/*
 * Builds the fixed-size download dialog and keeps it in step with a VersionDownload. The object's
 * state signal chooses between three views: hidden, progress with OK disabled, or completion with
 * OK enabled. Its gauge signal moves the bar. Both buttons go straight to the object's slots, and
 * close requests are ignored, so only the object's state hides the dialog.
 */
#include "extras/forms/TDownloadForm.h"

#include "ui/FormLook.h"
#include "ui/TImageButton.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>

// A customised frame with only a title hint has no close box; closeEvent and reject cover the
// other ways of closing.
TDownloadForm::TDownloadForm(VersionDownload& download, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      Download(download) {
    setObjectName(QStringLiteral("TDownloadForm"));
    setWindowTitle(QStringLiteral("Nirvo Download"));
    setAccessibleName(windowTitle());
    setFixedSize(264, 128);
    ApplyWindowColour(this);

    StatusLabel = new QLabel(QStringLiteral("Downloading Nirvo..."), this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    Gauge = new QProgressBar(this);
    Gauge->setObjectName(QStringLiteral("Gauge"));
    Gauge->setAccessibleName(QStringLiteral("Download progress"));
    Gauge->setRange(0, 100);
    Gauge->setValue(0);
    QPalette navy = Gauge->palette();
    navy.setColor(QPalette::Highlight, QColor(0, 0, 128));
    Gauge->setPalette(navy);

    const DialogButtons buttons = CreateDialogButtons(this);
    OKBtn = buttons.ok;
    CancelBtn = buttons.cancel;
    // OK stays disabled until the download reports Complete.
    OKBtn->setEnabled(false);

    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(OKBtn);
    row->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(StatusLabel);
    layout->addWidget(Gauge);
    layout->addLayout(row);

    connect(OKBtn, &QAbstractButton::clicked, &Download, &VersionDownload::OKBtnClick);
    connect(CancelBtn, &QAbstractButton::clicked, &Download, &VersionDownload::CancelBtnClick);
    // This connects to the class's own show(State), which hides QWidget::show; the cases below
    // call QDialog::show explicitly to make the window appear.
    connect(&Download, &VersionDownload::stateChanged, this, &TDownloadForm::show);
    connect(&Download, &VersionDownload::gaugeChanged, this, &TDownloadForm::setGauge);
}

void TDownloadForm::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open, so it disappears only when the download reaches
    // Hidden.
    event->ignore();
}

void TDownloadForm::show(VersionDownload::State state) {
    switch (state) {
    case VersionDownload::State::Hidden:
        hide();
        break;
    case VersionDownload::State::Downloading:
        StatusLabel->setText(QStringLiteral("Downloading Nirvo..."));
        OKBtn->setEnabled(false);
        QDialog::show();
        break;
    case VersionDownload::State::Complete:
        StatusLabel->setText(QStringLiteral("Download Completed"));
        OKBtn->setEnabled(true);
        QDialog::show();
        break;
    }
}

// A percentage restores the 0..100 range, because an earlier call with no length may have left the
// bar busy at 0..0. For example, 42 then shows the bar 42% full.
void TDownloadForm::setGauge(std::optional<int> position) {
    if (position) {
        Gauge->setRange(0, 100);
        Gauge->setValue(*position);
    } else {
        // No length announced: the bar shows that bytes are coming, not how many are left.
        Gauge->setRange(0, 0);
    }
}
