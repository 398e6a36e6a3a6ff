#pragma once
// The one set of message-box flags and answers of the program. Code of any
// layer that asks a question (through its services' message box) passes these
// flags and compares with these answers; the time-out box of the windows
// layer reads them.

// Flags: the button set in the lowest three bits and MB_DEFBUTTON2; icon and
// modality bits are accepted and ignored by the program's box.
constexpr int MB_OK = 0x0;
constexpr int MB_OKCANCEL = 0x1;
constexpr int MB_ABORTRETRYIGNORE = 0x2;
constexpr int MB_YESNOCANCEL = 0x3;
constexpr int MB_YESNO = 0x4;
constexpr int MB_RETRYCANCEL = 0x5;
constexpr int MB_ICONHAND = 0x10;
constexpr int MB_ICONQUESTION = 0x20;
constexpr int MB_ICONEXCLAMATION = 0x30;
constexpr int MB_ICONASTERISK = 0x40;
constexpr int MB_DEFBUTTON2 = 0x100;

// Answers of a message box and of any modal show.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 12,
    mrNoToAll = 13,
    mrYesToAll = 14,
};

// The time-out the program's questions and error messages count down from.
constexpr int MessageBoxTimeOutMS = 20000;
