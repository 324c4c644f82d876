/*
 * Builds the connection dialog and acts as the view that the line's sequences drive. The
 * constructor lays out a combo box of dial-up entries, five captioned image buttons and a status
 * bar. It wires the buttons either to the attached LineSequences (connect, manual connect) or to
 * signals the owner handles (main window, properties, help). attach must come before any button is
 * used, because the click handlers and the line queries dereference Line without a check. The
 * connecting and disconnecting windows are made lazily and hooked to the line whether attach or
 * their first use comes first, and the LineView overrides show, fill and hide them as the
 * sequences ask.
 */
#include "line/forms/TConnForm.h"

#include "core/ActivityLog.h"
#include "line/forms/TConnectingForm.h"
#include "line/forms/TDisconnectForm.h"
#include "line/forms/TPassForm.h"
#include "line/sequences/LineSequences.h"
#include "ui/FormLook.h"
#include "ui/TImageButton.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QStatusBar>

TConnForm::TConnForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("ConnForm"));
    setWindowTitle(QStringLiteral("Nirvo Internet Dialer"));
    setAccessibleName(windowTitle());
    setProperty("helpContext", HelpContext);
    ApplyWindowColour(this);

    // Every control can be reached with Alt and a letter: the labels' words stay as they are,
    // only the marker of the underlined letter is added.
    Label1 = new QLabel(QStringLiteral("Connect to the Internet &Using:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(12, 10, 276, 18);
    ConnBox = new QComboBox(this);
    ConnBox->setObjectName(QStringLiteral("ConnBox"));
    ConnBox->setToolTip(QStringLiteral("Available ISP Connections"));
    ConnBox->setGeometry(12, 30, 276, 24);
    Label1->setBuddy(ConnBox);
    ConnBox->setAccessibleName(QStringLiteral("Connect to the Internet Using:"));

    const QSize buttonSize(46, 40);
    OKBtn = new TImageButton(QStringLiteral("OKBtn"), QStringLiteral("btn_ok"), buttonSize, this);
    CancelBtn = new TImageButton(QStringLiteral("CancelBtn"), QStringLiteral("btn_cancel"),
                                 buttonSize, this);
    ManualBtn = new TImageButton(QStringLiteral("ManualBtn"), QStringLiteral("btn_manual"),
                                 buttonSize, this);
    BitBtn1 =
        new TImageButton(QStringLiteral("BitBtn1"), QStringLiteral("btn_props"), buttonSize, this);
    HelpBtn =
        new TImageButton(QStringLiteral("HelpBtn"), QStringLiteral("btn_help"), buttonSize, this);
    const struct {
        TImageButton* button;
        const char* caption;
    } captions[] = {{OKBtn, "&OK"},
                    {CancelBtn, "&Cancel"},
                    {ManualBtn, "&Manual"},
                    {BitBtn1, "&Setup"},
                    {HelpBtn, "&Help"}};
    // Buttons are 46 wide and placed 56 apart from x 15, so the five sit at 15, 71, 127, 183 and
    // 239; the last ends at 285, inside the 300-wide dialog.
    int x = 15;
    for (const auto& [b, caption] : captions) {
        // The marked letter both underlines the caption and makes Alt+letter click the button.
        b->setText(QLatin1String(caption));
        // Every caption starts with its marker, so dropping the first character gives the plain
        // word: "&Setup" becomes "Setup".
        b->setToolTip(QLatin1String(caption).mid(1));
        b->move(x, 64);
        b->setCaptionShown(true);
        x += 56;
    }

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setToolTip(QStringLiteral("Connection Status"));
    StatusBar1->setAccessibleName(QStringLiteral("Connection Status"));
    StatusBar1->setSizeGripEnabled(false);
    // The dialog is disabled while a call is under way, which is just when its progress texts
    // matter: they stay as legible as when it is enabled.
    QPalette legible = StatusBar1->palette();
    legible.setColor(QPalette::Disabled, QPalette::WindowText,
                     legible.color(QPalette::Active, QPalette::WindowText));
    StatusBar1->setPalette(legible);
    // The bar sits along the bottom edge: 114 + 22 is the fixed height of 136.
    StatusBar1->setGeometry(0, 114, 300, 22);
    setFixedSize(300, 136);

    connect(OKBtn, &QAbstractButton::clicked, this, &TConnForm::OKBtnClick);
    connect(CancelBtn, &QAbstractButton::clicked, this, &TConnForm::CancelBtnClick);
    connect(ManualBtn, &QAbstractButton::clicked, this, &TConnForm::ManualBtnClick);
    // Setup does not go through the line; the owner answers propertiesWanted.
    connect(BitBtn1, &QAbstractButton::clicked, this, &TConnForm::propertiesWanted);
    connect(HelpBtn, &QAbstractButton::clicked, this, [this] { Q_EMIT helpWanted(HelpContext); });
}

TConnForm::~TConnForm() {
    // Busy records that this dialog pushed an override cursor; Qt stacks them, so one left pushed
    // would keep the busy cursor after the dialog is gone.
    if (Busy)
        QApplication::restoreOverrideCursor();
}

void TConnForm::attach(LineSequences& line) {
    // Windows already made before this point are hooked here; ones made later are hooked by
    // connectingForm and disconnectForm, so either order ends with both wired to the line.
    Line = &line;
    if (DisconnectForm)
        DisconnectForm->useClock(line.clock());
    if (ConnectingForm)
        connect(ConnectingForm.get(), &TConnectingForm::cancelled, Line,
                &LineSequences::ConnectingCancel);
}

// Windows of their own: disabling this dialog during a connect must leave their Cancel usable.
// Made when first shown, so a start pays only for the dialog itself.
TConnectingForm* TConnForm::connectingForm() {
    if (!ConnectingForm) {
        ConnectingForm = std::make_unique<TConnectingForm>();
        if (Line)
            connect(ConnectingForm.get(), &TConnectingForm::cancelled, Line,
                    &LineSequences::ConnectingCancel);
    }
    return ConnectingForm.get();
}

TDisconnectForm* TConnForm::disconnectForm() {
    if (!DisconnectForm) {
        DisconnectForm = std::make_unique<TDisconnectForm>();
        if (Line)
            DisconnectForm->useClock(Line->clock());
    }
    return DisconnectForm.get();
}

LineState& TConnForm::line() const {
    // Like the forwarders below, this needs attach to have run: Line is dereferenced unchecked.
    return Line->state();
}

bool TConnForm::ConfirmDisconnect(const QString& question) {
    return Line->ConfirmDisconnect(question);
}

bool TConnForm::DisconnectAll() {
    return Line->DisconnectAll();
}

bool TConnForm::InternetConnected() const {
    return Line->InternetConnected();
}

void TConnForm::reject() {
    // The dialog is only hidden, not destroyed, so it can be shown again with its state intact.
    WriteLog(QStringLiteral("Connform closed."));
    hide();
    Q_EMIT mainWindowWanted();
}

void TConnForm::showEvent(QShowEvent* event) {
    // Filled before the base show, so the box is current by the time it appears.
    fillConnBox();
    QDialog::showEvent(event);
}

void TConnForm::fillConnBox() {
    ConnBox->clear();
    if (connectionEntries)
        ConnBox->addItems(connectionEntries());
    ConnBox->setCurrentIndex(connectionIndex ? connectionIndex() : -1);
}

void TConnForm::OKBtnClick() {
    // An empty box passes an empty entry name, which Connect answers with its "no connection
    // installed" message.
    Line->Connect(ConnBox->count() > 0 ? ConnBox->currentText() : QString());
}

void TConnForm::CancelBtnClick() {
    hide();
    Q_EMIT mainWindowWanted();
}

void TConnForm::ManualBtnClick() {
    Line->ManualConnect();
}

// ---------------------------------------------------------------------------------------------
// What the sequences show

void TConnForm::setStatusText(const QString& text) {
    StatusBar1->showMessage(text);
}

void TConnForm::setDialogEnabled(bool enabled) {
    // Disabling the dialog disables its children; the connecting and disconnecting windows are
    // made without a parent, so they stay usable.
    setEnabled(enabled);
}

void TConnForm::setDialButtonsEnabled(bool enabled) {
    OKBtn->setEnabled(enabled);
    ManualBtn->setEnabled(enabled);
}

void TConnForm::setBusyCursor(bool busy) {
    // Repeats are ignored, so each busy period pushes exactly one cursor and pops exactly one.
    if (busy == Busy)
        return;
    Busy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TConnForm::showServerProperties() {
    Q_EMIT serverPropertiesWanted();
}

void TConnForm::beep() {
    QApplication::beep();
}

void TConnForm::showConnecting(const QString& message, bool cancelEnabled) {
    TConnectingForm* form = connectingForm();
    // A window newly shown drops the status left by an earlier attempt; one already on screen
    // keeps its status and only its message changes.
    if (!form->isVisible())
        form->StatusBar1->clearMessage();
    form->MsgLabel->setText(message);
    form->CancelBtn->setEnabled(cancelEnabled);
    form->show();
    form->raise();
}

void TConnForm::setConnectingTitle(const QString& title) {
    connectingForm()->setWindowTitle(title);
}

void TConnForm::setConnectingStatus(const QString& text) {
    connectingForm()->StatusBar1->showMessage(text);
}

void TConnForm::hideConnecting() {
    // Hiding never creates the window just to hide it.
    if (ConnectingForm)
        ConnectingForm->hide();
}

void TConnForm::showDisconnecting() {
    disconnectForm()->show();
    // disconnectForm() has just made the window if it was missing, so DisconnectForm is set here.
    DisconnectForm->raise();
}

void TConnForm::startCountdown(int ms) {
    disconnectForm()->StartCountdown(ms);
}

void TConnForm::hideDisconnecting() {
    if (DisconnectForm)
        DisconnectForm->hide();
}

bool TConnForm::askCredentials(QString& userName, QString& password) {
    // Modal and local to this call; exec runs a nested event loop until OK or the close box. The
    // edits start with the caller's values, and those are overwritten only on acceptance.
    TPassForm form(this);
    form.EditUserName->setText(userName);
    form.EditPassword->setText(password);
    if (form.exec() != QDialog::Accepted)
        return false;
    userName = form.EditUserName->text();
    password = form.EditPassword->text();
    return true;
}
