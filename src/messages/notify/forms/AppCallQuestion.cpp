/*
 * Shows an incoming-call question on the program's message box. The constructor builds the box,
 * open() links its finished signal to the caller's callback and shows it application-modal,
 * withdraw() cuts that link and hides it, and the destructor hides the box and schedules its
 * deletion. AppCallQuestions returns a factory that builds one question per call.
 */
#include "messages/notify/forms/AppCallQuestion.h"

#include "ui/AppMessageBox.h"
#include "ui/TMsgForm.h"

AppCallQuestion::AppCallQuestion(const QString& caption, const QString& text, QWidget* parent)
    : Box(CreateAppMessage(caption, text, mkQuestion, mbOKCancel, 0, parent)) {}

AppCallQuestion::~AppCallQuestion() {
    if (Box) {
        Box->disconnect();
        Box->hide();
        // Later: this may run while the box is still delivering its own click.
        Box->deleteLater();
    }
}

void AppCallQuestion::open(std::function<void(int result)> closed) {
    if (!Box)
        return;
    QObject::connect(Box, &QDialog::finished, Box, [closed = std::move(closed)](int result) {
        if (closed)
            closed(result);
    });
    Box->setWindowModality(Qt::ApplicationModal);
    Box->show();
    Box->raise();
    Box->activateWindow();
}

void AppCallQuestion::withdraw() {
    if (!Box)
        return;
    QObject::disconnect(Box, &QDialog::finished, nullptr, nullptr);
    Box->hide();
}

CallQuestionFactory AppCallQuestions(QWidget* parent) {
    // A QPointer, so a parent widget deleted before a question is built gives a null parent rather
    // than a dangling one.
    QPointer<QWidget> owner(parent);
    return [owner](const QString& caption, const QString& text) -> std::unique_ptr<CallQuestion> {
        return std::make_unique<AppCallQuestion>(caption, text, owner.data());
    };
}
