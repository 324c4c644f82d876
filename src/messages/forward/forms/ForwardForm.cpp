/*
 * Dialog for editing the forwarding settings and sending a test mail with them. The constructor
 * builds the fields, connects the buttons and the forwarder's testFinished signal, then fills the
 * fields from the hive and the keyring through showSettings. typedSettings reads the fields back
 * into a ForwardSettings and optionally validates them. OK saves the settings and then the
 * password, and closes only when both succeed. AskForwardAddresses is a separate prompt for
 * one-off recipients.
 */
#include "messages/forward/forms/ForwardForm.h"

#include "messages/forward/MailForwarder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// Gives a widget an object name and an accessible name in one step and returns it, so it can wrap
// the `new` expression.
template <typename W> W* named(W* widget, const char* name, const QString& accessible) {
    widget->setObjectName(QLatin1String(name));
    widget->setAccessibleName(accessible);
    return widget;
}
} // namespace

ForwardForm::ForwardForm(Parts parts, QWidget* parent) : QDialog(parent), P(std::move(parts)) {
    setObjectName(QStringLiteral("ForwardForm"));
    setWindowTitle(QStringLiteral("E-Mail Forwarding"));
    setAccessibleName(windowTitle());
    setMinimumWidth(420); // room for two addresses side by side
    auto* layout = new QVBoxLayout(this);
    EnabledCheck = named(new QCheckBox(QStringLiteral("Forward new messages by e-mail"), this),
                         "EnabledCheck", QStringLiteral("Forward new messages by e-mail"));
    layout->addWidget(EnabledCheck);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    // Every field's row label also becomes its accessible name and its tooltip.
    auto field = [&](QWidget* widget, const QString& label) {
        form->addRow(label, widget);
        widget->setAccessibleName(label);
        widget->setToolTip(label);
    };
    ToEdit = named(new QLineEdit(this), "ToEdit", {});
    ToEdit->setPlaceholderText(QStringLiteral("me@example.org, desk@example.org"));
    field(ToEdit, QStringLiteral("Send to"));
    FromEdit = named(new QLineEdit(this), "FromEdit", {});
    field(FromEdit, QStringLiteral("Sender address"));
    ServerEdit = named(new QLineEdit(this), "ServerEdit", {});
    field(ServerEdit, QStringLiteral("SMTP server"));
    PortSpin = named(new QSpinBox(this), "PortSpin", {});
    PortSpin->setRange(1, 65535);
    field(PortSpin, QStringLiteral("Port"));
    SecurityBox = named(new QComboBox(this), "SecurityBox", {});
    // Each entry carries its enum value as item data; showSettings finds entries by that value and
    // typedSettings converts it back.
    SecurityBox->addItem(QStringLiteral("None"), int(SmtpSender::Security::None));
    SecurityBox->addItem(QStringLiteral("STARTTLS"), int(SmtpSender::Security::StartTls));
    SecurityBox->addItem(QStringLiteral("TLS"), int(SmtpSender::Security::Tls));
    field(SecurityBox, QStringLiteral("Security"));
    UserEdit = named(new QLineEdit(this), "UserEdit", {});
    field(UserEdit, QStringLiteral("User name"));
    PasswordEdit = named(new QLineEdit(this), "PasswordEdit", {});
    PasswordEdit->setEchoMode(QLineEdit::Password);
    field(PasswordEdit, QStringLiteral("Password"));
    FormatBox = named(new QComboBox(this), "FormatBox", {});
    for (ExportFormat f :
         {ExportFormat::Wav, ExportFormat::Flac, ExportFormat::Ogg, ExportFormat::Mp3})
        FormatBox->addItem(ExportNames::formatName(f).toUpper(), int(f));
    field(FormatBox, QStringLiteral("Attachment format"));

    auto* testRow = new QHBoxLayout;
    TestBtn = named(new QPushButton(QStringLiteral("Send test mail"), this), "TestBtn",
                    QStringLiteral("Send test mail"));
    TestBtn->setAutoDefault(false);
    testRow->addWidget(TestBtn);
    ResultLbl = named(new QLabel(this), "ResultLbl", QStringLiteral("Server answer"));
    ResultLbl->setWordWrap(true);
    testRow->addWidget(ResultLbl, 1);
    layout->addLayout(testRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OkBtn = named(new QPushButton(QStringLiteral("OK"), this), "OkBtn", QStringLiteral("OK"));
    CancelBtn = named(new QPushButton(QStringLiteral("Cancel"), this), "CancelBtn",
                      QStringLiteral("Cancel"));
    OkBtn->setDefault(true);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);

    connect(OkBtn, &QPushButton::clicked, this, &ForwardForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(TestBtn, &QPushButton::clicked, this, &ForwardForm::TestBtnClick);
    // Re-enables the test button that TestBtnClick disabled and shows the server's answer.
    connect(&P.forwarder, &MailForwarder::testFinished, this,
            [this](bool sent, const QString& answer) {
                TestBtn->setEnabled(true);
                ResultLbl->setText(
                    (sent ? QStringLiteral("Sent. ") : QStringLiteral("Not sent: ")) + answer);
            });
    // Filled last, after every widget exists. Without a readPassword function the password field
    // starts empty.
    showSettings(ForwardSettings::load(P.registry), P.readPassword ? P.readPassword() : QString());
}

void ForwardForm::showSettings(const ForwardSettings& s, const QString& password) {
    EnabledCheck->setChecked(s.enabled);
    ToEdit->setText(s.to.join(QStringLiteral(", ")));
    FromEdit->setText(s.from);
    ServerEdit->setText(s.server);
    PortSpin->setValue(s.port);
    SecurityBox->setCurrentIndex(SecurityBox->findData(int(s.security)));
    UserEdit->setText(s.user);
    PasswordEdit->setText(password);
    FormatBox->setCurrentIndex(FormatBox->findData(int(s.format)));
}

// caFile is not taken from the form and stays empty. Validation runs only when `error` is given:
// recipients first, then the sender only if one was typed, then completeness only if forwarding is
// switched on, so a switched-off form with blank fields still passes.
ForwardSettings ForwardForm::typedSettings(QString* error) const {
    ForwardSettings s;
    s.enabled = EnabledCheck->isChecked();
    s.to = ForwardSettings::splitAddresses(ToEdit->text());
    s.from = FromEdit->text().trimmed();
    s.server = ServerEdit->text().trimmed();
    s.port = quint16(PortSpin->value());
    s.security = SmtpSender::Security(SecurityBox->currentData().toInt());
    s.user = UserEdit->text();
    s.format = ExportFormat(FormatBox->currentData().toInt());
    if (error) {
        error->clear();
        const QString badTo = ForwardSettings::badAddress(s.to);
        if (!badTo.isEmpty())
            *error = QStringLiteral("Not an e-mail address: ") + badTo;
        else if (!s.from.isEmpty() && !ForwardSettings::badAddress({s.from}).isEmpty())
            *error = QStringLiteral("Not an e-mail address: ") + s.from;
        else if (s.enabled && !s.complete())
            *error = QStringLiteral("Forwarding needs an address to send to, a sender address and "
                                    "an SMTP server.");
    }
    return s;
}

void ForwardForm::OKBtnClick() {
    QString error;
    const ForwardSettings s = typedSettings(&error);
    if (!error.isEmpty()) {
        ResultLbl->setText(error);
        return;
    }
    // The settings are stored before the password. When the password then fails, the dialog stays
    // open with the settings already saved.
    if (!s.save(P.registry)) {
        ResultLbl->setText(QStringLiteral("The settings could not be stored."));
        return;
    }
    // With no user name an empty password is stored, matching protectionFor, which sends none
    // without a user.
    if (P.storePassword && !P.storePassword(s.user.isEmpty() ? QString() : PasswordEdit->text())) {
        ResultLbl->setText(QStringLiteral("The password could not be kept in the keyring."));
        return;
    }
    accept();
}

void ForwardForm::TestBtnClick() {
    QString error;
    const ForwardSettings s = typedSettings(&error);
    // A test needs a server, a sender and recipients even while forwarding is switched off, which
    // typedSettings does not check in that case.
    if (error.isEmpty() && (s.server.isEmpty() || s.from.isEmpty() || s.to.isEmpty()))
        error = QStringLiteral("A test mail needs an address to send to, a sender address and "
                               "an SMTP server.");
    if (!error.isEmpty()) {
        ResultLbl->setText(error);
        return;
    }
    // Stays disabled until testFinished arrives, so only one test runs at a time.
    TestBtn->setEnabled(false);
    ResultLbl->setText(QStringLiteral("Sending..."));
    P.forwarder.sendTest(s, PasswordEdit->text());
}

QStringList AskForwardAddresses(QWidget* parent, const QString& who, QString* error) {
    bool ok = false;
    const QString typed = QInputDialog::getText(
        parent, QStringLiteral("Forward by E-Mail"),
        QStringLiteral("Send the message from %1 to:").arg(who), QLineEdit::Normal, QString(), &ok);
    // Cancel returns an empty list and leaves `error` untouched, so the caller can tell it from a
    // bad entry.
    if (!ok)
        return {};
    const QStringList to = ForwardSettings::splitAddresses(typed);
    // Entering nothing counts as a bad entry shown as "(none)". Any bad address makes the whole
    // result empty.
    const QString bad = to.isEmpty() ? QStringLiteral("(none)") : ForwardSettings::badAddress(to);
    if (!bad.isEmpty() && error)
        *error = QStringLiteral("Not an e-mail address: ") + bad;
    return bad.isEmpty() ? to : QStringList();
}
