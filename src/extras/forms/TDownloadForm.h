#pragma once

#include "extras/download/VersionDownload.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class TImageButton;

// The download window: shows what VersionDownload is doing and hands it the two buttons. It has
// no close box; only its buttons close it.
class TDownloadForm : public QDialog {
    Q_OBJECT
public:
    explicit TDownloadForm(VersionDownload& download, QWidget* parent = nullptr);

    QLabel* statusLabel() const { return StatusLabel; }
    QProgressBar* gauge() const { return Gauge; }
    TImageButton* okButton() const { return OKBtn; }
    TImageButton* cancelButton() const { return CancelBtn; }

public Q_SLOTS:
    // Escape and the window manager's close do nothing: the buttons decide.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void show(VersionDownload::State state);
    void setGauge(std::optional<int> position);

    VersionDownload& Download;
    QLabel* StatusLabel;
    QProgressBar* Gauge;
    TImageButton* OKBtn;
    TImageButton* CancelBtn;
};
