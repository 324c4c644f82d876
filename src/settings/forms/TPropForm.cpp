/*
 * The Properties dialog: six pages, each a panel shown by a picture toggle along the top, with OK
 * and Cancel at the bottom. The constructor builds every page, connects the model's signals and
 * fills the controls with showModel; later changes in the model refresh them through
 * showLongDistance, the server-number signal and showDialled. OK reads the controls into
 * PropertyValues with typedValues, lets the model validate them, then either reports the problem
 * and focuses its field on the Server page or saves through the model. The dialog can run modeless
 * or modal, and finish closes it either way.
 */
#include "settings/forms/TPropForm.h"

#include "core/AppMessage.h"
#include "platform/sound/RingChoice.h"
#include "platform/sound/SoundPlayer.h"
#include "settings/SettingsModel.h"
#include "ui/FormLook.h"
#include "ui/MaskedField.h"
#include "ui/TImageButton.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QWhatsThis>

namespace {
// The toggles sit 64 pixels apart, so each one overlaps its neighbour by one pixel.
const QSize ToggleSize(65, 41);

// The page toggles are what tabs are to a screen reader: each a page tab, the shown one selected,
// and pressing one shows its page (the toolkit would report a checkable picture button as a check
// box whose "toggle" action only flips it).
class PageTabAccessible : public QAccessibleWidget {
public:
    explicit PageTabAccessible(QWidget* toggle) : QAccessibleWidget(toggle, QAccessible::PageTab) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return button()->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        // Kept in step with the shown page by ShowPage, which checks only the shown toggle.
        s.selected = button()->isChecked();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    // A click runs ShowPage through the toggle's clicked connection; a disabled toggle ignores the
    // action.
    void doAction(const QString& name) override {
        if (name == pressAction() && button()->isEnabled())
            button()->click();
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// On Linux the toolkit names a drop-down list by its current value, so a screen reader would say
// "Random" where the user needs "Ring Type": this one is named by its label, its value apart.
class NamedListAccessible : public QAccessibleWidget {
public:
    explicit NamedListAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return widget()->accessibleName();
        if (t == QAccessible::Value)
            return box()->currentText();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {showMenuAction()}; }
    // The one action offered opens the list; a disabled list ignores it.
    void doAction(const QString& name) override {
        if (name == showMenuAction() && box()->isEnabled())
            box()->showPopup();
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

// Any other object gets nothing here, so the toolkit makes its usual interface for it. The
// properties are read when an interface is first made, which is why the pages set them right after
// creating a control.
QAccessibleInterface* formFactory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    if (object->property("pageTab").toBool())
        return new PageTabAccessible(static_cast<QWidget*>(object));
    if (auto* box = qobject_cast<QComboBox*>(object); box && box->property("namedList").toBool())
        return new NamedListAccessible(box);
    return nullptr;
}
// Below the 41-pixel row of toggles.
const QRect PanelRect(0, 41, 383, 169);

// A colour given as blue-green-red in one number.
QColor fromBgr(int bgr) {
    // Example: 0x0000FF has its low byte as red, giving pure red; 0xFF0000 gives pure blue.
    return QColor(bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff);
}

// A help context of 0 sets no property, so contextHelp looks further up the parents.
template <typename W> W* named(W* widget, const char* name, int helpContext = 0) {
    widget->setObjectName(QLatin1String(name));
    if (helpContext)
        widget->setProperty("helpContext", helpContext);
    return widget;
}

QLabel* label(QWidget* page, const char* name, const QString& text, QRect at) {
    auto* l = named(new QLabel(text, page), name);
    l->setGeometry(at);
    return l;
}

// A masked field of `length` characters; a position not filled shows "_" and reads as a blank.
QLineEdit* maskedField(QWidget* page, const char* name, const QString& mask, int length,
                       int helpContext, QLabel* caption, QRect at) {
    // The caption becomes the field's buddy for its shortcut key and gives the field its
    // accessible name.
    auto* edit = named(new QLineEdit(page), name, helpContext);
    edit->setInputMask(mask + QStringLiteral(";_"));
    KeepClicksWithinTypedText(edit);
    edit->setMaxLength(length);
    edit->setGeometry(at);
    if (caption) {
        caption->setBuddy(edit);
        edit->setAccessibleName(caption->text());
    }
    return edit;
}

// What a masked field shows, a blank for each position not filled: "1_3" must not read as 13.
QString shownText(const QLineEdit* edit) {
    // Example: a three-digit field showing "1_3" reads "1 3", which the model's gap check refuses.
    return edit->displayText().replace(QLatin1Char('_'), QLatin1Char(' '));
}
} // namespace

TPropForm::TPropForm(SettingsModel& model, AppMessenger& messenger, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint |
                          Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      Model(model), Messenger(messenger), RandomBelow(SystemRandomBelow) {
    setObjectName(QStringLiteral("PropForm"));
    setWindowTitle(QStringLiteral("Properties"));
    // The static initialiser installs the factory once per process, on the first dialog's
    // construction.
    static const bool tabsAccessible = (QAccessible::installFactory(formFactory), true);
    Q_UNUSED(tabsAccessible);
    setAccessibleName(windowTitle());
    setFixedSize(ClientWidth, ClientHeight);
    ApplyWindowColour(this);

    buildRingPage();
    buildGeneralPage();
    buildConnectionPage();
    buildDevicesPage();
    buildServerPage();
    buildAdvPage();

    const QSize buttonSize(46, 40);
    OkBtn = new TImageButton(QStringLiteral("OkBtn"), QStringLiteral("btn_ok"), buttonSize, this);
    ImageButton2 = new TImageButton(QStringLiteral("ImageButton2"), QStringLiteral("btn_cancel"),
                                    buttonSize, this);
    OkBtn->setText(QStringLiteral("OK"));
    ImageButton2->setText(QStringLiteral("Cancel"));
    // Both buttons sit at the bottom right, 56 pixels apart.
    int x = ClientWidth - 2 * 56;
    for (TImageButton* b : {OkBtn, ImageButton2}) {
        b->setCaptionShown(true);
        b->setToolTip(b->text());
        b->move(x, ClientHeight - buttonSize.height());
        x += 56;
    }
    connect(OkBtn, &QAbstractButton::clicked, this, &TPropForm::OKBtnClick);
    connect(ImageButton2, &QAbstractButton::clicked, this, &TPropForm::CancelBtnClick);

    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, &TPropForm::contextHelp);

    connect(&Model, &SettingsModel::loaded, this, &TPropForm::showModel);
    connect(&Model, &SettingsModel::longDistanceApplied, this, &TPropForm::showLongDistance);
    connect(&Model, &SettingsModel::serverNumberApplied, MaskEditServerNumber, &QLineEdit::setText);
    connect(&Model, &SettingsModel::settingsChanged, this, &TPropForm::showDialled);

    // Every panel is hidden so ShowPage leaves just one shown. The two handlers run by hand
    // because toggled fires only on a change, and showModel may leave a box as it was.
    for (QWidget* panel :
         {RingPanel, GeneralPanel, ConnectionPanel, DevicesPanel, ServerPanel, AdvPanel})
        panel->hide();
    ShowPage(RingPanel, RingToggle);
    RingCheckClick();
    LongCallCheckClick();
    showModel();
}

TPropForm::~TPropForm() = default;

// Example: index 5 asks for x = 320, moved left if the 65-pixel toggle would otherwise run past
// the window's edge.
QWidget* TPropForm::addPage(const char* panelName, const char* toggleName, const QString& caption,
                            int index, TImageButton*& toggle) {
    auto* panel = named(new QWidget(this), panelName);
    panel->setGeometry(PanelRect);
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, fromBgr(PanelColour));
    panel->setPalette(pal);
    panel->setAccessibleName(caption);

    toggle =
        new TImageButton(QLatin1String(toggleName), QStringLiteral("btn_page"), ToggleSize, this);
    // Marked before anything else: the first change already makes the accessible interface.
    toggle->setProperty("pageTab", true);
    toggle->setText(caption);
    toggle->setToolTip(caption);
    toggle->setCaptionShown(true);
    toggle->setCheckable(true);
    // Six toggles side by side; the last one keeps its whole width inside the window.
    toggle->move(qMin(index * 64, ClientWidth - ToggleSize.width()), 0);
    TImageButton* self = toggle;
    // The pointer is copied into self, so the lambda holds the button and not a reference to the
    // caller's member.
    connect(toggle, &QAbstractButton::clicked, this,
            [this, panel, self] { ShowPage(panel, self); });
    return panel;
}

void TPropForm::buildRingPage() {
    RingPanel = addPage("RingPanel", "RingToggle", QStringLiteral("Ring"), 0, RingToggle);
    RingCheck = named(new QCheckBox(QStringLiteral("Ring When a Message Arrives"), RingPanel),
                      "RingCheck", 101);
    RingCheck->setGeometry(16, 16, 300, 22);
    RingCheck->setChecked(true);
    Label1 = label(RingPanel, "Label1", QStringLiteral("Ring Type"), QRect(16, 56, 200, 18));
    RingTypeBox = new QComboBox(RingPanel);
    RingTypeBox->setProperty("namedList", true); // before the interface is made, as above
    named(RingTypeBox, "RingTypeBox", 102);
    // A list to choose from, not to type in: a typed space would blank the ring type.
    RingTypeBox->setEditable(false);
    RingTypeBox->setToolTip(QStringLiteral("Rings"));
    RingTypeBox->setGeometry(16, 76, 200, 24);
    Label1->setBuddy(RingTypeBox);
    RingTypeBox->setAccessibleName(Label1->text());
    PlayBtn = named(new QPushButton(QStringLiteral("Play"), RingPanel), "PlayBtn");
    // Not made the default when it has focus, so Enter reaches OK instead of playing a ring.
    PlayBtn->setAutoDefault(false);
    PlayBtn->setGeometry(228, 76, 64, 24);
    QuietCheck = named(new QCheckBox(QStringLiteral("No Ring or Notification for Messages "
                                                    "Without Speech"),
                                     RingPanel),
                       "QuietCheck");
    QuietCheck->setToolTip(QStringLiteral("Tones, silence and line noise are filed quietly"));
    QuietCheck->setGeometry(16, 116, 360, 22);
    QuietCheck->setChecked(true);
    connect(RingCheck, &QCheckBox::toggled, this, &TPropForm::RingCheckClick);
    connect(PlayBtn, &QPushButton::clicked, this, &TPropForm::PlayBtnClick);
}

void TPropForm::buildGeneralPage() {
    GeneralPanel =
        addPage("GeneralPanel", "GeneralToggle", QStringLiteral("General"), 1, GeneralToggle);
    NotifyRadio = named(new QGroupBox(QStringLiteral(" New Message Notification  "), GeneralPanel),
                        "NotifyRadio", 103);
    NotifyRadio->setToolTip(QStringLiteral("Message Notification Option"));
    NotifyRadio->setGeometry(12, 8, 359, 92);
    const QString choices[] = {QStringLiteral("Display Notification Message"),
                               QStringLiteral("Popup Nirvo Window"), QStringLiteral("None")};
    // A radio button's index is the stored Notify value: 0 shows a message, 1 pops up the window,
    // 2 does neither.
    for (int i = 0; i < 3; ++i) {
        NotifyChoices[i] = new QRadioButton(choices[i], NotifyRadio);
        NotifyChoices[i]->setObjectName(QStringLiteral("NotifyRadio%1").arg(i));
        NotifyChoices[i]->setGeometry(12, 22 + i * 22, 330, 20);
    }
    NotifyChoices[0]->setChecked(true);
    OnTopCheck =
        named(new QCheckBox(QStringLiteral("Always On Top"), GeneralPanel), "OnTopCheck", 105);
    OnTopCheck->setGeometry(16, 108, 340, 22);
    RemoveCheck =
        named(new QCheckBox(QStringLiteral("Remove Messages in \"Deleted Items\" Folder on Exit"),
                            GeneralPanel),
              "RemoveCheck", 104);
    RemoveCheck->setGeometry(16, 134, 360, 22);
}

void TPropForm::buildConnectionPage() {
    ConnectionPanel = addPage("ConnectionPanel", "ConnectionToggle", QStringLiteral("Connection"),
                              2, ConnectionToggle);
    ConnLbl = label(ConnectionPanel, "ConnLbl", QStringLiteral("Available Internet Connections:"),
                    QRect(12, 8, 300, 18));
    ConnectionList = named(new QListWidget(ConnectionPanel), "ConnectionList");
    ConnectionList->setGeometry(12, 28, 359, 130);
    ConnLbl->setBuddy(ConnectionList);
    ConnectionList->setAccessibleName(ConnLbl->text());
}

void TPropForm::buildDevicesPage() {
    DevicesPanel =
        addPage("DevicesPanel", "DevicesToggle", QStringLiteral("Devices"), 3, DevicesToggle);
    Label2 =
        label(DevicesPanel, "Label2", QStringLiteral("Available Devices:"), QRect(12, 8, 300, 18));
    DevicesList = named(new QListWidget(DevicesPanel), "DevicesList");
    DevicesList->setGeometry(12, 28, 359, 130);
    Label2->setBuddy(DevicesList);
    DevicesList->setAccessibleName(Label2->text());
}

void TPropForm::buildServerPage() {
    ServerPanel = addPage("ServerPanel", "ServerToggle", QStringLiteral("Server"), 4, ServerToggle);
    QWidget* p = ServerPanel;
    // Masks: 9 a digit that must be there, 0 a digit that may be, # a digit or sign that may be.
    // Codes and the server's number on the left, the long-distance choice on the right.
    MaskEditDialup =
        maskedField(p, "MaskEditDialup", QStringLiteral("000"), 3, 1020,
                    label(p, "Label5", QStringLiteral("Follow Me Dialup:"), QRect(10, 12, 132, 18)),
                    QRect(146, 10, 44, 22));
    MaskEditHangup =
        maskedField(p, "MaskEditHangup", QStringLiteral("000"), 3, 1020,
                    label(p, "Label7", QStringLiteral("Follow Me Hangup:"), QRect(10, 40, 132, 18)),
                    QRect(146, 38, 44, 22));
    MaskEditExtLine = maskedField(
        p, "MaskEditExtLine", QStringLiteral("##"), 2, 1020,
        label(p, "Label8", QStringLiteral("External Line Prefix:"), QRect(10, 68, 132, 18)),
        QRect(146, 66, 34, 22));
    MaskEditServerNumber = maskedField(
        p, "MaskEditServerNumber", QStringLiteral("9999999"), 7, 1030,
        label(p, "Label6", QStringLiteral("Server Phone Number"), QRect(10, 96, 132, 18)),
        QRect(146, 94, 76, 22));

    LongCallCheck =
        named(new QCheckBox(QStringLiteral("Long Distance Call"), p), "LongCallCheck", 1010);
    LongCallCheck->setGeometry(212, 10, 166, 22);
    AreaLbl = label(p, "AreaLbl", QStringLiteral("Server Area Code"), QRect(212, 40, 112, 18));
    MaskEditServerArea = maskedField(p, "MaskEditServerArea", QStringLiteral("99#"), 3, 1020,
                                     AreaLbl, QRect(326, 38, 48, 22));

    QLabel* ipLabel =
        label(p, "Label4", QStringLiteral("Server IP Address:"), QRect(10, 134, 132, 18));
    // Only the first part takes the label as buddy; the others are named after it with their part
    // number.
    for (int i = 0; i < 4; ++i) {
        const QByteArray name = "MaskEditServerIP" + QByteArray::number(i + 1);
        MaskEditServerIP[i] =
            maskedField(p, name.constData(), QStringLiteral("99#"), 3, 1020,
                        i == 0 ? ipLabel : nullptr, QRect(146 + i * 46, 132, 40, 22));
        if (i > 0)
            MaskEditServerIP[i]->setAccessibleName(ipLabel->text() +
                                                   QStringLiteral(" part %1").arg(i + 1));
    }
    // Hidden until showDialled has a prefix or full number to show.
    DialledLbl = label(p, "DialledLbl", QString(), QRect(228, 96, 152, 18));
    DialledLbl->hide();
    connect(LongCallCheck, &QCheckBox::toggled, this, &TPropForm::LongCallCheckClick);
}

// Shown only while the server gave a prefix or full number, since only then is the dialled number
// different from the fields.
void TPropForm::showDialled() {
    const LiveSettings& live = Model.settings();
    const bool extras = !live.ServerPrefix.isEmpty() || !live.ServerFullNumber.isEmpty();
    DialledLbl->setText(extras ? QStringLiteral("Dialled as ") + Model.dialledServerNumber()
                               : QString());
    DialledLbl->setVisible(extras);
}

void TPropForm::buildAdvPage() {
    AdvPanel = addPage("AdvPanel", "AdvToggle", QStringLiteral("Advanced"), 5, AdvToggle);
    Label3 = label(AdvPanel, "Label3", QStringLiteral("SMTP Address"), QRect(12, 12, 200, 18));
    SMTPEdit = named(new QLineEdit(AdvPanel), "SMTPEdit");
    SMTPEdit->setGeometry(12, 32, 250, 22);
    Label3->setBuddy(SMTPEdit);
    SMTPEdit->setAccessibleName(Label3->text());
    ForwardBtn =
        named(new QPushButton(QStringLiteral("E-Mail Forwarding..."), AdvPanel), "ForwardBtn");
    ForwardBtn->setAutoDefault(false);
    ForwardBtn->setGeometry(12, 70, 180, 26);
    ForwardBtn->setAccessibleName(QStringLiteral("E-Mail Forwarding"));
    // Without a callback set, the button does nothing.
    connect(ForwardBtn, &QPushButton::clicked, this, [this] {
        if (ShowForwarding)
            ShowForwarding(this);
    });
}

// ---------------------------------------------------------------------------------------------

void TPropForm::showModel() {
    const LiveSettings& live = Model.settings();
    RingCheck->setChecked(live.Ring);
    QuietCheck->setChecked(live.QuietWithoutSpeech);
    RingTypeBox->clear();
    RingTypeBox->addItems(Model.ringList());
    // An empty stored ring type is shown as "Random".
    const QString ringType = live.RingType.isEmpty() ? QStringLiteral("Random") : live.RingType;
    // A stored ring no longer in the folder is still shown, and kept unless another is chosen.
    if (RingTypeBox->findText(ringType) < 0)
        RingTypeBox->addItem(ringType);
    RingTypeBox->setCurrentIndex(RingTypeBox->findText(ringType));
    if (live.Notify >= 0 && live.Notify < 3)
        NotifyChoices[live.Notify]->setChecked(true);
    else // a value the dialog has no choice for: none is selected
        for (QRadioButton* choice : NotifyChoices) {
            choice->setAutoExclusive(false);
            choice->setChecked(false);
            choice->setAutoExclusive(true);
        }
    OnTopCheck->setChecked(live.Ontop);
    RemoveCheck->setChecked(live.Remove);

    ConnectionList->clear();
    ConnectionList->addItems(Model.connectionList());
    // An index of -1 leaves no row current.
    ConnectionList->setCurrentRow(Model.connectionIndex());
    DevicesList->clear();
    DevicesList->addItems(Model.deviceList());
    DevicesList->setCurrentRow(Model.deviceIndex());

    MaskEditDialup->setText(live.Follow_Me_Dialup);
    MaskEditHangup->setText(live.Follow_Me_Hangup);
    MaskEditExtLine->setText(live.External_Line_Dialup);
    MaskEditServerNumber->setText(live.ServerNumber);
    const QStringList ip = live.ServerAddress.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i)
        MaskEditServerIP[i]->setText(ip.value(i));
    SMTPEdit->setText(live.SMTP);
    // Ticking runs the box's handler, which fills the area from what was last stored for it.
    MaskEditServerArea->setText(live.ServerAreaCode);
    LongCallCheck->setChecked(Model.longDistance());
    showDialled();
}

void TPropForm::showLongDistance(bool longDistance, const QString& area) {
    LongCallCheck->setChecked(longDistance);
    MaskEditServerArea->setText(longDistance ? area : QString());
}

// Only the previous page is hidden and its toggle released, so showing the page already shown
// changes nothing.
void TPropForm::ShowPage(QWidget* panel, TImageButton* toggle) {
    if (ShownPanel && ShownPanel != panel)
        ShownPanel->hide();
    if (ShownToggle && ShownToggle != toggle)
        ShownToggle->setChecked(false);
    panel->show();
    // The shown page's toggle stays pressed and a click on it does nothing; it stays enabled, so
    // that a screen reader does not report the current page as unavailable.
    toggle->setChecked(true);
    ShownPanel = panel;
    ShownToggle = toggle;
}

void TPropForm::ShowServerPage() {
    ShowPage(ServerPanel, ServerToggle);
    show();
    raise();
    activateWindow();
}

// Returns what finish passes to done: 1 for OK, 2 for Cancel.
int TPropForm::ShowServerPageModal() {
    ShowPage(ServerPanel, ServerToggle);
    // Shown without a modal run first, it takes its place in one now.
    hide();
    return exec();
}

QStringList TPropForm::connectionEntries() const {
    QStringList names;
    for (int i = 0; i < ConnectionList->count(); ++i)
        names.append(ConnectionList->item(i)->text());
    return names;
}

int TPropForm::connectionIndex() const {
    return ConnectionList->currentRow();
}

// Masked fields are read as shown, with blanks for unfilled places; the SMTP address is read as
// typed.
PropertyValues TPropForm::typedValues() const {
    PropertyValues v;
    v.SMTP = SMTPEdit->text();
    v.Ring = RingCheck->isChecked();
    v.QuietWithoutSpeech = QuietCheck->isChecked();
    v.RingType = RingTypeBox->currentText();
    // With none of the three chosen (a stored value the dialog has no choice for) it stays.
    v.Notify = Model.settings().Notify;
    for (int i = 0; i < 3; ++i)
        if (NotifyChoices[i]->isChecked())
            v.Notify = i;
    v.Ontop = OnTopCheck->isChecked();
    v.Remove = RemoveCheck->isChecked();
    // A current row with no selection counts as nothing chosen, so the model saves the list's
    // first entry.
    v.ConnectionIndex =
        ConnectionList->selectedItems().isEmpty() ? -1 : ConnectionList->currentRow();
    v.DeviceIndex = DevicesList->selectedItems().isEmpty() ? -1 : DevicesList->currentRow();
    v.FollowMeDialup = shownText(MaskEditDialup);
    v.FollowMeHangup = shownText(MaskEditHangup);
    v.ExternalLine = shownText(MaskEditExtLine);
    v.LongDistance = LongCallCheck->isChecked();
    v.ServerArea = shownText(MaskEditServerArea);
    v.ServerNumber = shownText(MaskEditServerNumber);
    for (int i = 0; i < 4; ++i)
        v.ServerIP[size_t(i)] = shownText(MaskEditServerIP[i]);
    return v;
}

QLineEdit* TPropForm::problemField(int field) const {
    switch (field) {
    case PropertyProblem::ServerArea:
        return MaskEditServerArea;
    case PropertyProblem::ServerNumber:
        return MaskEditServerNumber;
    case PropertyProblem::FollowMeDialup:
        return MaskEditDialup;
    case PropertyProblem::FollowMeHangup:
        return MaskEditHangup;
    case PropertyProblem::ExternalLine:
        return MaskEditExtLine;
    default:
        // The remaining fields are the four IP parts, numbered in order: ServerIP3 maps to the
        // third field, index 2.
        return MaskEditServerIP[field - PropertyProblem::ServerIP1];
    }
}

void TPropForm::OKBtnClick() {
    const PropertyValues values = typedValues();
    if (const auto problem = SettingsModel::Validate(values)) {
        Messenger.ShowAppMessage(problem->caption, problem->text, mkError, mbOK);
        QLineEdit* field = problemField(problem->field);
        // Every field the model checks is on the Server page, so it is shown before the focus
        // moves; the typed values stay in their fields.
        ShowPage(ServerPanel, ServerToggle);
        field->setFocus();
        return;
    }
    Model.Save(values);
    // A list saved with nothing chosen has its first entry chosen now.
    ConnectionList->setCurrentRow(Model.connectionIndex());
    DevicesList->setCurrentRow(Model.deviceIndex());
    finish(1);
}

void TPropForm::CancelBtnClick() {
    finish(2);
}

// Escape and the title bar's close button go through Cancel, which stores nothing.
void TPropForm::reject() {
    CancelBtnClick();
}

// Inside a modal run done ends exec with the result; a modeless dialog is only hidden.
void TPropForm::finish(int result) {
    if (testAttribute(Qt::WA_ShowModal) && isVisible())
        done(result);
    else
        hide();
}

// The quiet check stays enabled, as it covers notifications as well as rings.
void TPropForm::RingCheckClick() {
    const bool on = RingCheck->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(RingTypeBox),
                       static_cast<QWidget*>(PlayBtn)})
        w->setEnabled(on);
}

// Without a player, or while a ring is already playing, the click does nothing.
void TPropForm::PlayBtnClick() {
    if (!RingPlayer || Playing)
        return;
    const QString path =
        RingFilePath(Model.ringsDir(), Model.ringList(), RingTypeBox->currentText(), RandomBelow);
    // The dialog waits for the ring to end; the button stays pressed-out meanwhile so a second
    // click cannot start another wait inside this one.
    Playing = true;
    PlayBtn->setEnabled(false);
    QEventLoop wait;
    bool ended = false;
    // The flag catches a player that finishes during play itself: the loop would otherwise wait
    // for a signal that has already gone.
    connect(RingPlayer, &SoundPlayer::finished, &wait, [&] {
        ended = true;
        wait.quit();
    });
    RingPlayer->play(path);
    if (!ended)
        wait.exec();
    Playing = false;
    // The button is enabled again only if ringing is still on, since the box may have been
    // unticked during the wait.
    PlayBtn->setEnabled(RingCheck->isChecked());
}

void TPropForm::LongCallCheckClick() {
    const bool on = LongCallCheck->isChecked();
    AreaLbl->setEnabled(on);
    MaskEditServerArea->setEnabled(on);
    // Ticking refills the area from the last stored original area code; unticking clears it, so
    // Save stores a blank area.
    MaskEditServerArea->setText(on ? Model.originalAreaCode() : QString());
}

// Walks from the focused control up to the dialog and asks for the first help context found, or 0
// when there is none; a radio button in the notification group gets the group's 103.
void TPropForm::contextHelp() {
    for (QWidget* w = QApplication::focusWidget(); w && w != this; w = w->parentWidget()) {
        const QVariant context = w->property("helpContext");
        if (context.isValid()) {
            Q_EMIT helpWanted(context.toInt());
            return;
        }
    }
    Q_EMIT helpWanted(0);
}

bool TPropForm::event(QEvent* e) {
    // The title bar's help button asks for the help of the control in use.
    if (e->type() == QEvent::EnterWhatsThisMode) {
        QWhatsThis::leaveWhatsThisMode();
        contextHelp();
        return true;
    }
    return QDialog::event(e);
}
