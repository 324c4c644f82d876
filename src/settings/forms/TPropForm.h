#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QListWidget;
class SettingsModel;

// The Properties dialog. Created hidden at start-up; it shows and edits the live settings held
// by the settings model.
class TPropForm : public QDialog {
    Q_OBJECT
public:
    explicit TPropForm(SettingsModel& model, QWidget* parent = nullptr);
    ~TPropForm() override;

    // The dial-up entries offered and the one chosen (-1 for none), as the dialog shows them.
    QStringList connectionEntries() const;
    int connectionIndex() const;

private:
    void showModel();

    SettingsModel& Model;
    QComboBox* RingTypeBox;
    QListWidget* ConnectionList;
    QListWidget* DevicesList;
    QCheckBox* LongCallCheck;
};
