#include "settings/forms/TPropForm.h"

#include "settings/SettingsModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QVBoxLayout>

TPropForm::TPropForm(SettingsModel& model, QWidget* parent) : QDialog(parent), Model(model) {
    setObjectName(QStringLiteral("PropForm"));
    setWindowTitle(QStringLiteral("Properties"));

    RingTypeBox = new QComboBox(this);
    RingTypeBox->setObjectName(QStringLiteral("RingTypeBox"));
    RingTypeBox->setEditable(true);
    RingTypeBox->setToolTip(QStringLiteral("Rings"));
    RingTypeBox->setEditText(QStringLiteral("Random"));

    ConnectionList = new QListWidget(this);
    ConnectionList->setObjectName(QStringLiteral("ConnectionList"));

    DevicesList = new QListWidget(this);
    DevicesList->setObjectName(QStringLiteral("DevicesList"));

    LongCallCheck = new QCheckBox(QStringLiteral("Long Distance Call"), this);
    LongCallCheck->setObjectName(QStringLiteral("LongCallCheck"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(RingTypeBox);
    layout->addWidget(ConnectionList);
    layout->addWidget(DevicesList);
    layout->addWidget(LongCallCheck);

    connect(&Model, &SettingsModel::loaded, this, &TPropForm::showModel);
    showModel();
}

TPropForm::~TPropForm() = default;

void TPropForm::showModel() {
    const LiveSettings& live = Model.settings();
    RingTypeBox->clear();
    RingTypeBox->addItems(Model.ringList());
    RingTypeBox->setEditText(live.RingType.isEmpty() ? QStringLiteral("Random") : live.RingType);

    ConnectionList->clear();
    ConnectionList->addItems(Model.connectionList());
    ConnectionList->setCurrentRow(Model.connectionIndex());

    DevicesList->clear();
    DevicesList->addItems(Model.deviceList());
    DevicesList->setCurrentRow(Model.deviceIndex());

    LongCallCheck->setChecked(Model.longDistance());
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
