#include "shell/forms/LineCheckWindow.h"

#include "ui/FormLook.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

LineCheckWindow::LineCheckWindow(std::function<QString()> check, QWidget* parent)
    : QDialog(parent), Check(std::move(check)) {
    setObjectName(QStringLiteral("LineCheckWindow"));
    setWindowTitle(QStringLiteral("Check Line"));
    // The program's own colour, as in its other windows; the report keeps its white page.
    ApplyWindowColour(this);
    auto* layout = new QVBoxLayout(this);
    Report = new QPlainTextEdit(this);
    Report->setObjectName(QStringLiteral("ReportText"));
    Report->setAccessibleName(QStringLiteral("Line check report"));
    Report->setReadOnly(true);
    // A fixing command can be longer than any window: it wraps, rather than being cut at the
    // window's edge.
    Report->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Report->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Report->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Report->setMinimumSize(620, 300);
    layout->addWidget(Report);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    Again = new QPushButton(QStringLiteral("Check &Again"), this);
    Again->setObjectName(QStringLiteral("AgainBtn"));
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("CloseBtn"));
    close->setDefault(true);
    buttons->addWidget(Again);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(Again, &QPushButton::clicked, this, &LineCheckWindow::runCheck);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

QString LineCheckWindow::reportText() const {
    return Report->toPlainText();
}

void LineCheckWindow::runCheck() {
    // The modem is asked with events flowing; a second run must not start inside the first.
    Again->setEnabled(false);
    Report->setPlainText(QStringLiteral("Checking..."));
    Report->setPlainText(Check ? Check() : QString());
    Again->setEnabled(true);
}
