#pragma once
// Keyboard input sent to the program itself, and the key state the program's
// windows see.
//
// TSendInputHelper builds sequences of keyboard inputs (key-down and key-up
// records with the usual virtual-key codes, plus delay markers) and sends
// them as key events to whatever object of the program has the focus. The
// key state below follows every key event the program's windows receive,
// sent ones included; keys used while another program is in front are not
// seen. Main thread only.

#include <QString>
#include <Qt>

#include <cstdint>
#include <vector>

// The virtual-key codes the program uses.
enum TVirtualKeyCode : uint16_t {
    VK_LBUTTON = 0x01,
    VK_RBUTTON = 0x02,
    VK_MBUTTON = 0x04,
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_PAUSE = 0x13,
    VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_LWIN = 0x5B,
    VK_F1 = 0x70,
    VK_F12 = 0x7B,
};

// The state of a key: the sign bit (a negative value) while it is down, bit 0
// when it was pressed since the previous query of that key. Mouse buttons
// (VK_LBUTTON, VK_RBUTTON, VK_MBUTTON) report the sign bit only.
int16_t PlatformGetAsyncKeyState(int VirtualKey);
// The sign bit while the key is down, bit 0 while a toggle key (Caps Lock) is
// on; the toggle follows the presses the program has seen.
int16_t PlatformGetKeyState(int VirtualKey);
// Every key counts as up, unpressed and untoggled again, as at the start of a
// run (a test starts from a fresh run's state).
void ForgetKeyStates();

class TSendInputHelper {
public:
    static constexpr uint32_t INPUT_KEYBOARD = 1;
    static constexpr uint32_t INPUT_DELAY = 3;
    static constexpr uint32_t KEYEVENTF_KEYUP = 0x0002;
    static constexpr uint32_t KEYEVENTF_UNICODE = 0x0004;

    // One keyboard input, or a delay marker (Type INPUT_DELAY).
    struct TInput {
        uint32_t Type = INPUT_KEYBOARD;
        uint16_t VirtualKey = 0;
        uint16_t ScanCode = 0;  // the character of a unicode input
        uint32_t Flags = 0;
        uint32_t Time = 0;
        uintptr_t ExtraInfo = 0;
        uint32_t DelayMilliseconds = 0;
    };
    using TInputArray = std::vector<TInput>;
    // Shift, Ctrl, Alt and the command key (Meta).
    using TShiftState = Qt::KeyboardModifiers;

    // The Get functions build inputs and change nothing; the Add procedures
    // append them to the list.
    static TInputArray GetKeyboardInput(uint16_t VirtualKey, uint16_t ScanCode, uint32_t Flags, uint32_t Time);
    void AddKeyboardInput(uint16_t VirtualKey, uint16_t ScanCode, uint32_t Flags, uint32_t Time);

    // A key-down when Press, then a key-up when Release.
    static TInputArray GetVirtualKey(uint16_t VirtualKey, bool Press, bool Release);
    void AddVirtualKey(uint16_t VirtualKey, bool Press = true, bool Release = true);

    // The character itself as unicode inputs.
    static TInputArray GetUnicodeChar(QChar SendChar, bool Press, bool Release);

    // The key of the character on the keyboard layout (US) with the shift
    // keys it needs; a character without a key goes as unicode input.
    static TInputArray GetChar(QChar SendChar, bool Press, bool Release);
    void AddChar(QChar SendChar, bool Press = true, bool Release = true);

    // Shift, Ctrl, Alt and the left command key, in this order, where the
    // state holds them.
    static TInputArray GetShift(TShiftState ShiftState, bool Press, bool Release);
    void AddShift(TShiftState ShiftState, bool Press, bool Release);

    // Every character pressed and released; with AppendReturn Return at the
    // end of a non-empty text.
    static TInputArray GetText(const QString& SendText, bool AppendReturn);
    void AddText(const QString& SendText, bool AppendReturn);

    // Modifiers pressed, the character or key pressed and released,
    // modifiers released.
    static TInputArray GetShortCut(TShiftState ShiftState, QChar ShortChar);
    static TInputArray GetShortCut(TShiftState ShiftState, TVirtualKeyCode ShortVK);
    void AddShortCut(TShiftState ShiftState, QChar ShortChar);
    void AddShortCut(TShiftState ShiftState, TVirtualKeyCode ShortVK);

    void AddDelay(uint32_t Milliseconds);

    // The key is down now.
    static bool IsVirtualKeyPressed(uint16_t VirtualKey);

    TInputArray GetInputArray() const { return FInputs; }

    // Sends the list to the focused object of the program (with Caps Lock
    // off while it is typed, when it is on) and empties it. At a delay
    // marker the inputs so far are delivered and the marker's time waited.
    void Flush();

private:
    void Append(const TInputArray& Inputs);

    TInputArray FInputs;
};
