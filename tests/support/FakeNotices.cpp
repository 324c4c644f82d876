/*
 * Records each notice's life in the shared events list and keeps the factory's Live list matching
 * the notices that still exist; a modal showing counts as on screen only while whileModal runs.
 */
#include "FakeNotices.h"

FakeNotice::~FakeNotice() {
    Events.append(QStringLiteral("freed ") + Caption);
    // Without this removal, find() could hand back a pointer to a notice that has been freed.
    Live.removeAll(this);
}

int FakeNotice::showModal() {
    Events.append(QStringLiteral("modal ") + Caption);
    ++modalShows;
    OnScreen = true;
    if (whileModal)
        whileModal();
    OnScreen = false;
    return mrOK;
}

void FakeNotice::showModeless() {
    Events.append(QStringLiteral("shown ") + Caption);
    OnScreen = true;
}

void FakeNotice::closeWithOK() {
    // A notice that is not on screen is neither recorded nor counted as closed, so a second close,
    // or one after hide(), leaves no event.
    if (!OnScreen)
        return;
    Events.append(QStringLiteral("closed ") + Caption);
    ++closedByProgram;
    OnScreen = false;
}

void FakeNotice::hide() {
    Events.append(QStringLiteral("hidden ") + Caption);
    OnScreen = false;
}

std::unique_ptr<AppNotice> FakeNotices::CreateAppMessage(const QString& caption,
                                                         const QString& text, MsgKind, MsgButtons) {
    events.append(QStringLiteral("made ") + caption);
    auto notice = std::make_unique<FakeNotice>(caption, text, events, Live);
    Live.append(notice.get());
    return notice;
}

FakeNotice* FakeNotices::find(const QString& caption) const {
    // Searching from the end returns the newest notice when several share a caption.
    for (qsizetype i = Live.size() - 1; i >= 0; --i)
        if (Live.at(i)->Caption == caption)
            return Live.at(i);
    return nullptr;
}
