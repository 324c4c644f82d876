/*
 * Tests the forward settings dialog over an in-memory registry, a forwarder with its outbox in a
 * temporary folder, and two callbacks standing in for a keyring read and write. fill() puts a
 * complete, valid set of values into the widgets; OK must then write the plain values under one
 * registry key and pass the password only to the keyring write. Invalid input must leave the
 * dialog rejected, name the problem in the result label and store nothing. The test-mail case
 * starts a local relay that refuses recipients and waits for the dialog's report.
 */
#include "messages/forward/forms/ForwardForm.h"
#include "support/TestPaths.h"

#include "core/TimeSource.h"
#include "messages/forward/MailForwarder.h"
#include "platform/registry/MemoryRegistry.h"
#include "support/DevServerProcess.h"
#include "support/TestLog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ForwardFormTest : public ::testing::Test {
protected:
    TimeSource Time{1000.0};
    TestLog Log;
    QTemporaryDir Dir;
    MemoryRegistry Reg;
    // Outbox and Forwarder use Dir and Time, which are declared earlier and so built first; the
    // forwarder gets empty settings and an empty password of its own.
    MailOutbox Outbox{Dir.path() + QStringLiteral("/outbox")};
    MailForwarder Forwarder{
        {Time, Outbox, [] { return ForwardSettings(); }, [] { return QString(); }, Dir.path()}};
    QString StoredPassword = QStringLiteral("kept");
    QStringList Stored;
    // The keyring read returns StoredPassword; the write records each password it is given in
    // Stored and reports success, so tests see what was saved and how often.
    ForwardForm Form{{Reg, Forwarder, [this] { return StoredPassword; },
                      [this](const QString& p) {
                          Stored.append(p);
                          return true;
                      }}};

    void fill() {
        Form.EnabledCheck->setChecked(true);
        // Addresses typed with "; " between them are saved as one comma list without spaces.
        Form.ToEdit->setText(QStringLiteral("me@example.org; desk@example.org"));
        Form.FromEdit->setText(QStringLiteral("nirvo@example.org"));
        Form.ServerEdit->setText(QStringLiteral("127.0.0.1"));
        Form.SecurityBox->setCurrentIndex(Form.SecurityBox->findText(QStringLiteral("TLS")));
        Form.PortSpin->setValue(465);
        Form.UserEdit->setText(QStringLiteral("fwd"));
        Form.PasswordEdit->setText(QStringLiteral("s3cret"));
        Form.FormatBox->setCurrentIndex(Form.FormatBox->findText(QStringLiteral("FLAC")));
    }
};

TEST_F(ForwardFormTest, OkStoresTheHiveValuesAndThePasswordInTheKeyring) {
    EXPECT_EQ(Form.PasswordEdit->text(), StoredPassword) << "the keyring's password is shown";
    fill();
    Form.OKBtnClick();
    EXPECT_EQ(Form.result(), QDialog::Accepted);
    const QString key = QStringLiteral("Software\\Nirvo\\Forward");
    EXPECT_EQ(Reg.readString(key, QStringLiteral("Enabled")), QStringLiteral("YES"));
    EXPECT_EQ(Reg.readString(key, QStringLiteral("To")),
              QStringLiteral("me@example.org,desk@example.org"));
    EXPECT_EQ(Reg.readString(key, QStringLiteral("From")), QStringLiteral("nirvo@example.org"));
    EXPECT_EQ(Reg.readString(key, QStringLiteral("Server")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Reg.readInteger(key, QStringLiteral("Port")), 465u);
    EXPECT_EQ(Reg.readString(key, QStringLiteral("Security")), QStringLiteral("tls"));
    EXPECT_EQ(Reg.readString(key, QStringLiteral("User")), QStringLiteral("fwd"));
    EXPECT_EQ(Reg.readString(key, QStringLiteral("Format")), QStringLiteral("flac"));
    // The Password value must be absent from the key; the password reaches only the keyring
    // callback.
    EXPECT_FALSE(Reg.readString(key, QStringLiteral("Password"))) << "never in the hive";
    EXPECT_EQ(Stored, QStringList{QStringLiteral("s3cret")});
}

TEST_F(ForwardFormTest, BadOrMissingFieldsAreNamedAndNothingIsStored) {
    // Each case breaks one field of an otherwise valid fill: a bracketed address, CR LF in From,
    // an empty server or an empty To.
    const struct {
        const char* to;
        const char* from;
        const char* server;
    } cases[] = {
        {"me@example.org, <evil>@x", "nirvo@example.org", "127.0.0.1"},
        {"me@example.org", "nirvo@example.org\r\nBcc: x@y", "127.0.0.1"},
        {"me@example.org", "nirvo@example.org", ""},
        {"", "nirvo@example.org", "127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        fill();
        Form.ToEdit->setText(QLatin1String(c.to));
        Form.FromEdit->setText(QLatin1String(c.from));
        Form.ServerEdit->setText(QLatin1String(c.server));
        // Reset before each click so the check sees only this click's outcome.
        Form.setResult(QDialog::Rejected);
        Form.OKBtnClick();
        EXPECT_EQ(Form.result(), QDialog::Rejected);
        EXPECT_FALSE(Form.ResultLbl->text().isEmpty());
        EXPECT_FALSE(Reg.keyExists(QStringLiteral("Software\\Nirvo\\Forward")));
        EXPECT_TRUE(Stored.isEmpty());
    }
}

TEST_F(ForwardFormTest, TestMailShowsTheServersAnswer) {
    DevServerProcess relay(QStringLiteral(NIRVO_SYSTEM_PYTHON),
                           {TestPaths::sourceDir() + QStringLiteral("/tools/devserver/smtpsink.py"),
                            QStringLiteral("--refuse"), QStringLiteral("rcpt")});
    ASSERT_TRUE(relay.started() && relay.waitLine(QStringLiteral("listening ")));
    fill();
    Form.SecurityBox->setCurrentIndex(Form.SecurityBox->findText(QStringLiteral("None")));
    Form.UserEdit->clear();
    // The relay picks its own port and prints it as the second word of its listening line.
    Form.PortSpin->setValue(relay.line(QStringLiteral("listening ")).section(' ', 1).toInt());
    Form.TestBtn->click();
    EXPECT_FALSE(Form.TestBtn->isEnabled()) << "one test at a time";
    // The button comes back when the test ends; the label must then show the refusal with the
    // relay's reply code.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form.TestBtn->isEnabled(); }, 20000));
    EXPECT_TRUE(Form.ResultLbl->text().startsWith(QStringLiteral("Not sent: ")));
    EXPECT_TRUE(Form.ResultLbl->text().contains(QStringLiteral("550")))
        << Form.ResultLbl->text().toStdString();
    EXPECT_FALSE(Reg.keyExists(QStringLiteral("Software\\Nirvo\\Forward")))
        << "a test stores nothing";
}

} // namespace
