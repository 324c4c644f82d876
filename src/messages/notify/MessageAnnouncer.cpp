#include "messages/notify/MessageAnnouncer.h"

#include <algorithm>

AnnouncementView::~AnnouncementView() = default;

MessageAnnouncer::MessageAnnouncer(AnnouncementView& view, NameLookup lookupName,
                                   PlayMessage playMessage, ReloadMessageList reloadMessageList)
    : View(view), LookupName(std::move(lookupName)), Play(std::move(playMessage)),
      Reload(std::move(reloadMessageList)), Self(std::make_shared<MessageAnnouncer*>(this)) {}

MessageAnnouncer::~MessageAnnouncer() {
    *Self = nullptr;
}

void MessageAnnouncer::AnnounceMessage(const Phone_Number_Type& caller,
                                       const Call_Data_Type& message) {
    NoticeQueue.append(Msg_Dialog_Data_Type(caller, message));
    if (Busy)
        return; // the one on screen brings this one up in its turn
    showOldest();
}

void MessageAnnouncer::showOldest() {
    if (NoticeQueue.isEmpty())
        return;
    Busy = true;
    const Msg_Dialog_Data_Type& oldest = NoticeQueue.first();
    const QString text =
        NewMessageText(GetDisplayNumber(oldest.Caller), CallerName(LookupName, oldest.Caller));
    std::weak_ptr<MessageAnnouncer*> self = Self;
    // A view that answered twice would otherwise answer for the next announcement too.
    auto once = std::make_shared<bool>(false);
    Shown = once;
    View.ask(text, [self, once](int reply) {
        const auto alive = self.lock();
        if (!alive || !*alive || *once)
            return;
        *once = true;
        (*alive)->answered(reply);
    });
}

void MessageAnnouncer::answered(int reply) {
    if (NoticeQueue.isEmpty())
        return;
    // Still busy while the message plays: playing may open a box of its own, and announcements
    // arriving meanwhile must wait their turn instead of opening a second window.
    const Call_Data_Type message = NoticeQueue.first().Message;
    Answering = true;
    if (AnsweredHook)
        AnsweredHook(message);
    if (reply == 1) {
        if (Play)
            Play(message);
        if (Reload)
            Reload();
    }
    Answering = false;
    NoticeQueue.removeFirst();
    Busy = false;
    showOldest();
}

bool MessageAnnouncer::answerElsewhere(qint32 msgNumber, int reply) {
    const auto at = std::find_if(NoticeQueue.begin(), NoticeQueue.end(),
                                 [msgNumber](const Msg_Dialog_Data_Type& waiting) {
                                     return waiting.Message.MsgNumber == msgNumber;
                                 });
    if (at == NoticeQueue.end())
        return false;
    if (at == NoticeQueue.begin() && Busy) {
        // Its answer may be under way already (the message playing): it is not given twice.
        if (Answering)
            return true;
        // The window's answer, should it still come, is no answer any more.
        if (Shown)
            *Shown = true;
        View.withdraw();
        answered(reply);
        return true;
    }
    // Still waiting its turn: it never comes up.
    const Call_Data_Type message = at->Message;
    NoticeQueue.erase(at);
    if (AnsweredHook)
        AnsweredHook(message);
    if (reply == 1) {
        if (Play)
            Play(message);
        if (Reload)
            Reload();
    }
    return true;
}
