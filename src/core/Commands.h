#pragma once

// The main window's commands that other parts switch on and off. Each command may have up to three
// copies (main menu, popup menu, toolbar button); switching a command switches all of its copies.
enum class Command {
    NewFolder,
    NewPhonebookEntry,
    RenameFolder,
    MoveMessage,
    Connect,
    Disconnect,
    DivertCalls,
    UndivertCalls,
    Cut,
    Copy,
    Paste,
    SelectAll,
    Delete,
    Play,
    Stop,
    AddToPhonebook,
    Details,
    DeleteFolder,
    EditEntry,
    DeleteEntry,
    NewToolbar,
    SortByDate,
    SortByNumber,
    SortByName,
    SortByFirstName,
    SortByLastName,
    SortByHomeNumber,
    SortByEMail,
    // The selected messages as ordinary sound files, their callers' numbers, their read state,
    // and a call to the caller.
    SaveAs,
    CopyNumber,
    MarkRead,
    MarkUnread,
    CallBack,
    // One message mailed to addresses typed in.
    ForwardByEMail,
};

class CommandSwitch {
public:
    virtual ~CommandSwitch() = default;
    virtual void setCommandEnabled(Command command, bool enabled) = 0;
    virtual bool isCommandEnabled(Command command) const = 0;
};
