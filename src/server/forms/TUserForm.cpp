/*
 * Builds the two-page registration wizard at fixed positions, fills it from stored details when
 * the registration has some, and turns its fields into UserDetails for checking and sending. Page
 * 1 and page 2 are two group boxes at the same place, and the Next, Back and Finish handlers show
 * one of them at a time; Next and Finish also share one place. A problem names the field to focus
 * by object name, so each field's object name must stay as set here for the focus to find it.
 * Sending goes through the UserRegistration member: its registered signal closes the dialog with
 * OK, and its waitingChanged signal locks the buttons.
 */
#include "server/forms/TUserForm.h"

#include "core/AppMessage.h"
#include "ui/FormLook.h"
#include "ui/MaskedField.h"
#include "ui/TPicture.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace {

// Plain text field; maxLength caps what can be typed (32 for the nick name, 16 for a password),
// and the object name is what a problem uses to find the field.
QLineEdit* edit(QWidget* parent, const char* name, int maxLength, QRect where) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(maxLength);
    e->setGeometry(where);
    return e;
}

// A masked field: digits only, an unfilled position reads as a blank.
QLineEdit* masked(QWidget* parent, const char* name, const QString& mask, QRect where) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    // The "; " suffix makes the space the blank character, so with mask "00000" and "123" typed
    // the field shows "123" followed by two spaces.
    e->setInputMask(mask + QStringLiteral("; "));
    KeepClicksWithinTypedText(e);
    e->setGeometry(where);
    return e;
}

// With a buddy, the label's access key moves the focus to that field; a null buddy leaves a plain
// label, as for the stars and notes.
QLabel* label(QWidget* parent, const QString& text, QWidget* buddy, QRect where) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(where);
    if (buddy)
        l->setBuddy(buddy);
    return l;
}

// The text of a masked field with its blanks, as the service has always been sent it.
QString maskedText(const QLineEdit* e) {
    // displayText returns the field as shown, so the blanks of unfilled positions are part of the
    // result.
    return e->displayText();
}

// Starts with no entry selected (index -1), so currentText() is empty until the user or fill()
// picks one; at most 16 entries show when the list opens.
QComboBox* list(QWidget* parent, const char* name, const QStringList& entries, QRect where) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->addItems(entries);
    box->setCurrentIndex(-1);
    box->setMaxVisibleItems(16);
    box->setGeometry(where);
    return box;
}

// Matching is exact and case-sensitive, so a stored "texas" would not select "Texas"; findText's
// -1 also clears any earlier selection.
void select(QComboBox* box, const QString& text) {
    // The first entry from the top that equals the stored text; none when nothing does.
    box->setCurrentIndex(box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

} // namespace

// With CustomizeWindowHint and only the title hint, the title bar has no close button, so closing
// goes through reject(); the size is fixed at 424 by 356 at the end.
TUserForm::TUserForm(UserRegistration::Collaborators collaborators, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      Registration(std::move(collaborators)) {
    setObjectName(QStringLiteral("UserForm"));
    setWindowTitle(QStringLiteral("User Information"));
    setAccessibleName(windowTitle());
    ApplyWindowColour(this);

    // The user ID row is built hidden; showEvent shows it only when stored details come back.
    Label3 = new QLabel(QStringLiteral("User ID:"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(14, 8, 60, 18);
    IDLabel = new QLabel(this);
    IDLabel->setObjectName(QStringLiteral("IDLabel"));
    IDLabel->setGeometry(76, 8, 120, 18);
    // IDLabel has no caption of its own, so it takes Label3's text as its accessible name.
    IDLabel->setAccessibleName(Label3->text());
    Label3->hide();
    IDLabel->hide();

    // Both pages are built at the same place (8, 30); page 2 starts hidden.
    buildPage1();
    buildPage2();

    NextBtn = new QPushButton(QStringLiteral("&Next >"), this);
    BackBtn = new QPushButton(QStringLiteral("< &Back"), this);
    FinishBtn = new QPushButton(QStringLiteral("&Finish"), this);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    NextBtn->setObjectName(QStringLiteral("NextBtn"));
    BackBtn->setObjectName(QStringLiteral("BackBtn"));
    FinishBtn->setObjectName(QStringLiteral("FinishBtn"));
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // Next and Finish share one place, and only one of them is visible at a time, starting with
    // Next.
    BackBtn->setGeometry(154, 318, 80, 26);
    NextBtn->setGeometry(238, 318, 80, 26);
    FinishBtn->setGeometry(238, 318, 80, 26);
    CancelBtn->setGeometry(330, 318, 80, 26);
    // Back stays off on page 1, as there is no page before it.
    BackBtn->setEnabled(false);
    FinishBtn->hide();
    NextBtn->setDefault(true);
    // With auto-default off, a button with the focus does not take Enter over from the default
    // button, Next.
    for (QPushButton* b : {NextBtn, BackBtn, FinishBtn, CancelBtn})
        b->setAutoDefault(false);
    connect(NextBtn, &QPushButton::clicked, this, &TUserForm::NextBtnClick);
    connect(BackBtn, &QPushButton::clicked, this, &TUserForm::BackBtnClick);
    connect(FinishBtn, &QPushButton::clicked, this, &TUserForm::FinishBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TUserForm::CancelBtnClick);
    // The dialog ends with OK only through this signal, not when Finish is clicked.
    connect(&Registration, &UserRegistration::registered, this, [this] { done(mrOK); });
    // One registration at a time: nothing that would send again or leave the wizard while the
    // answer is awaited (the wait is bounded; then the user is told and may go on).
    connect(&Registration, &UserRegistration::waitingChanged, this, [this](bool waiting) {
        FinishBtn->setEnabled(!waiting);
        BackBtn->setEnabled(!waiting);
        CancelBtn->setEnabled(!waiting);
    });

    setFixedSize(424, 356);
}

// Page 1, the service details: nick name, e-mail, password twice, and the home line's area code
// and number, each label tied to its field.
void TUserForm::buildPage1() {
    AppGrp = new QGroupBox(QStringLiteral("User Details"), this);
    AppGrp->setObjectName(QStringLiteral("AppGrp"));
    AppGrp->setGeometry(8, 30, 408, 280);
    QWidget* g = AppGrp;
    EditNickName = edit(g, "EditNickName", 32, {150, 24, 180, 22});
    label(g, QStringLiteral("Nirvo Nick Name:"), EditNickName, {12, 26, 134, 18});
    EditEmail = edit(g, "EditEmail", 64, {150, 52, 230, 22});
    label(g, QStringLiteral("E-Mail:"), EditEmail, {12, 54, 134, 18});
    EditPassword = edit(g, "EditPassword", 16, {150, 80, 140, 22});
    EditPassword->setEchoMode(QLineEdit::Password);
    label(g, QStringLiteral("Nirvo Password:"), EditPassword, {12, 82, 134, 18});
    EditRePassword = edit(g, "EditRePassword", 16, {150, 108, 140, 22});
    EditRePassword->setEchoMode(QLineEdit::Password);
    VerifyLabel = label(g, QStringLiteral("Verify Password:"), EditRePassword, {12, 110, 134, 18});
    VerifyLabel->setObjectName(QStringLiteral("VerifyLabel"));
    // The notice picture sits beside the second password field; showEvent hides it together with
    // that field and its label when details are stored.
    VerifyImage = new TPicture(QStringLiteral("VerifyImage"), QStringLiteral("msg_notice"), g);
    VerifyImage->setGeometry(296, 108, 22, 22);
    VerifyImage->setToolTip(QStringLiteral("Type the password again"));
    const QString fontStar = QStringLiteral(" *");
    // Stars in the right margin mark the rows at y 26, 54, 82 and 146 as mandatory: nick name,
    // e-mail, password and home number.
    for (int y : {26, 54, 82, 146})
        label(g, fontStar, nullptr, {392, y, 14, 18});

    // In Qt masks 9 requires a digit and 0 only allows one, so "9900" takes two to four digits;
    // the number's "0000000" takes up to seven.
    MaskEditInternetLineAreaCode =
        masked(g, "MaskEditInternetLineAreaCode", QStringLiteral("9900"), {150, 144, 48, 22});
    MaskEditInternetLineAreaCode->setToolTip(QStringLiteral("Area Code"));
    label(g, QStringLiteral("Home Number"), MaskEditInternetLineAreaCode, {12, 146, 134, 18});
    MaskEditInternetPhoneNumber =
        masked(g, "MaskEditInternetPhoneNumber", QStringLiteral("0000000"), {204, 144, 86, 22});
    // The number field has no label of its own; it shares the Home Number caption for screen
    // readers.
    MaskEditInternetPhoneNumber->setAccessibleName(QStringLiteral("Home Number"));
    auto* home = label(g,
                       QStringLiteral("Your home phone number\r\n(The number of the telephone "
                                      "line that you use to connect to the internet)"),
                       nullptr, {12, 170, 384, 48});
    home->setWordWrap(true);
    label(g, fontStar, nullptr, {12, 220, 14, 18});
    label(g, QStringLiteral("Mandatory Field"), nullptr, {28, 220, 200, 18});
    auto* note = label(g,
                       QStringLiteral("NOTE: If you are updating your details, type your "
                                      "original password."),
                       nullptr, {12, 242, 384, 34});
    note->setWordWrap(true);
}

// Page 2, the personal details: seven text or masked rows, then the country and state lists, all
// laid out by one running y.
void TUserForm::buildPage2() {
    PersonGrp = new QGroupBox(QStringLiteral("Personal Details"), this);
    PersonGrp->setObjectName(QStringLiteral("PersonGrp"));
    PersonGrp->setGeometry(8, 30, 408, 280);
    QWidget* g = PersonGrp;
    // field is a reference to the member pointer, so assigning r.field in the loop sets the member
    // itself, even though rows is const.
    struct Row {
        QLineEdit*& field;
        const char* name;
        QString label;
        int maxLength; // 0: masked with `mask`
        QString mask;
        int width;
    };
    const QList<Row> rows = {
        {EditFirstName, "EditFirstName", QStringLiteral("First Name:"), 32, {}, 200},
        {EditLastName, "EditLastName", QStringLiteral("Last Name:"), 32, {}, 200},
        {EditAddress, "EditAddress", QStringLiteral("Address:"), 128, {}, 240},
        {MaskEditZipCode, "MaskEditZipCode", QStringLiteral("Zip Code:"), 0,
         QStringLiteral("00000"), 60},
        {MaskEditAge, "MaskEditAge", QStringLiteral("Age:"), 0, QStringLiteral("00"), 36},
        {MaskEdit2ndAreaCode, "MaskEdit2ndAreaCode", QStringLiteral("2nd Line Area Code:"), 0,
         QStringLiteral("0000"), 48},
        {MaskEdit2ndPhoneNumber, "MaskEdit2ndPhoneNumber", QStringLiteral("2nd Phone Number:"), 0,
         QStringLiteral("0000000"), 86},
    };
    // Rows start at y 22 and step by 28: the seven rows sit at 22 to 190, the country list at 218
    // and the state list at 246, inside the group's 280.
    int y = 22;
    for (const Row& r : rows) {
        const QRect where(150, y, r.width, 22);
        r.field = r.maxLength > 0 ? edit(g, r.name, r.maxLength, where)
                                  : masked(g, r.name, r.mask, where);
        label(g, r.label, r.field, {12, y + 2, 134, 18});
        y += 28;
    }
    CountryBox = list(g, "CountryBox", CountryEntries(), {150, y, 240, 22});
    label(g, QStringLiteral("Country:"), CountryBox, {12, y + 2, 134, 18});
    y += 28;
    StateBox = list(g, "StateBox", StateEntries(), {150, y, 160, 22});
    label(g, QStringLiteral("State:"), StateBox, {12, y + 2, 134, 18});
    // Page 2 stays hidden until page 1 passes Next.
    PersonGrp->hide();
}

void TUserForm::showEvent(QShowEvent* event) {
    // The verify row is shown again on every show and hidden below only when stored details come
    // back, so each show decides afresh.
    VerifyImage->show();
    VerifyLabel->show();
    EditRePassword->show();
    // Stored details make this an update: the ID row appears, the fields are filled, and only the
    // single password field is left, matching page 1's note to type the original password.
    if (std::optional<UserDetails> stored = Registration.prepare()) {
        Label3->show();
        // There can be stored details without a stored id; the label is then blank.
        IDLabel->setText(Registration.storedUserId() ? QString::number(*Registration.storedUserId())
                                                     : QString());
        IDLabel->show();
        fill(*stored);
        VerifyImage->hide();
        VerifyLabel->hide();
        EditRePassword->hide();
    }
    QDialog::showEvent(event);
    // The dialog is placed only on shows the program asks for, not on ones the window system
    // sends, and only after the base handler has run.
    if (!event->spontaneous())
        PlaceOnScreen(this);
}

// A state or country that is not in its list leaves that list with no selection; masked fields
// take the stored text through their masks.
void TUserForm::fill(const UserDetails& d) {
    EditFirstName->setText(d.FirstName);
    EditLastName->setText(d.LastName);
    EditNickName->setText(d.NickName);
    MaskEditAge->setText(d.Age);
    MaskEditInternetLineAreaCode->setText(d.AreaCode);
    MaskEditInternetPhoneNumber->setText(d.PhoneNumber);
    MaskEdit2ndAreaCode->setText(d.SecondAreaCode);
    MaskEdit2ndPhoneNumber->setText(d.SecondPhoneNumber);
    EditAddress->setText(d.Address);
    MaskEditZipCode->setText(d.ZipCode);
    EditEmail->setText(d.EMail);
    select(StateBox, d.State);
    select(CountryBox, d.Country);
}

// Reads both pages whichever one is showing; masked fields keep their blanks through maskedText,
// and a list with no selection gives an empty string.
UserDetails TUserForm::details() const {
    UserDetails d;
    d.NickName = EditNickName->text();
    d.EMail = EditEmail->text();
    d.Password = EditPassword->text();
    d.RePassword = EditRePassword->text();
    d.AreaCode = maskedText(MaskEditInternetLineAreaCode);
    d.PhoneNumber = maskedText(MaskEditInternetPhoneNumber);
    d.FirstName = EditFirstName->text();
    d.LastName = EditLastName->text();
    d.Address = EditAddress->text();
    d.ZipCode = maskedText(MaskEditZipCode);
    d.Age = maskedText(MaskEditAge);
    d.SecondAreaCode = maskedText(MaskEdit2ndAreaCode);
    d.SecondPhoneNumber = maskedText(MaskEdit2ndPhoneNumber);
    d.Country = CountryBox->currentText();
    d.State = StateBox->currentText();
    return d;
}

// CheckDetails gets everything typed so far together with Registration.Update, and refuse turns
// any problem into a box and false.
bool TUserForm::Validate() {
    return refuse(CheckDetails(details(), Registration.Update));
}

// focus is an object name that findChild looks up among all descendants; a name that matches no
// field leaves the focus where it is.
bool TUserForm::refuse(const std::optional<DetailsProblem>& problem) {
    if (!problem)
        return true;
    // In update mode this also clears the hidden second password field.
    if (problem->clearPasswords) {
        EditPassword->clear();
        EditRePassword->clear();
    }
    Registration.showProblem(*problem);
    if (auto* field = findChild<QWidget*>(problem->focus))
        field->setFocus();
    return false;
}

// On failure the wizard stays on page 1 with the problem's box shown and the focus in its field.
void TUserForm::NextBtnClick() {
    if (!Validate())
        return;
    AppGrp->hide();
    PersonGrp->show();
    NextBtn->hide();
    BackBtn->setEnabled(true);
    FinishBtn->show();
}

// Going back needs no check; Back itself is disabled while an answer is awaited.
void TUserForm::BackBtnClick() {
    AppGrp->show();
    PersonGrp->hide();
    NextBtn->show();
    BackBtn->setEnabled(false);
    FinishBtn->hide();
}

// Only the personal text is checked here, page 1 having passed at Next; while an answer is awaited
// nothing happens, even when this is called directly.
void TUserForm::FinishBtnClick() {
    // The wizard stays open: the answer comes later and ends it when it is a registration.
    if (Registration.waiting() || !refuse(CheckPersonalText(details())))
        return;
    Registration.send(details());
}

// Nothing is sent or stopped here: Cancel is disabled while an answer is awaited.
void TUserForm::CancelBtnClick() {
    done(mrCancel);
}

// Checking the button rather than the registration keeps Escape under the same rule waitingChanged
// sets for Cancel.
void TUserForm::reject() {
    if (CancelBtn->isEnabled())
        CancelBtnClick();
}
