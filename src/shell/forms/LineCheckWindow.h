#pragma once

#include <QDialog>
#include <functional>

class QPlainTextEdit;
class QPushButton;

// Help > Check Line: the report of what dialling needs (the same as `nirvo --check-line`), one
// line per check, with the fixing commands selectable for copying. "Check Again" runs it anew.
class LineCheckWindow : public QDialog {
    Q_OBJECT
public:
    // `check` runs the checks and returns the report.
    explicit LineCheckWindow(std::function<QString()> check, QWidget* parent = nullptr);

    QString reportText() const;
    void runCheck();

private:
    std::function<QString()> Check;
    QPlainTextEdit* Report = nullptr;
    QPushButton* Again = nullptr;
};
