/*
 * Builds lists of key-down, key-up and delay records and turns them into Qt key events for the
 * program's focused object, while an application-wide event filter records which keys are down,
 * pressed or toggled. Characters pass through a US layout table to a virtual key plus modifier
 * bits; the Get functions compose records from that and the Add functions append them to FInputs.
 * Flush takes the list, converts the keyboard records with TKeyEventSender and posts the events,
 * which the filter then sees on delivery. Flush and the sender in turn read Caps Lock and the held
 * modifiers from the state the filter has gathered.
 */
#include "foundation/forms/SendInputHelper.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QThread>
#include <QWindow>

#include <array>

namespace {

// ---------------------------------------------------------------------------
// Keyboard layout (US): which key types a character
// ---------------------------------------------------------------------------

// Shift bits of a key scan: the character needs Shift, Ctrl or Alt.
constexpr int ScanShift = 0x100;
constexpr int ScanCtrl = 0x200;

// One key of the layout with the characters it types alone and with Shift. Both directions of the
// mapping read the same rows, so a changed row affects typing and key tracking together.
struct TKeyCaps {
    uint16_t VirtualKey;
    char Plain;
    char Shifted;
};

// Letters are left out because both lookups compute them from the character code. Space has the
// same character in both columns; the plain column is compared first, so it comes out without
// Shift.
constexpr TKeyCaps PunctuationKeys[] = {
    {0x20, ' ', ' '}, {0x30, '0', ')'},  {0x31, '1', '!'}, {0x32, '2', '@'},  {0x33, '3', '#'}, {0x34, '4', '$'},
    {0x35, '5', '%'}, {0x36, '6', '^'},  {0x37, '7', '&'}, {0x38, '8', '*'},  {0x39, '9', '('}, {0xBA, ';', ':'},
    {0xBB, '=', '+'}, {0xBC, ',', '<'},  {0xBD, '-', '_'}, {0xBE, '.', '>'},  {0xBF, '/', '?'}, {0xC0, '`', '~'},
    {0xDB, '[', '{'}, {0xDC, '\\', '|'}, {0xDD, ']', '}'}, {0xDE, '\'', '"'},
};

// The key (low byte) and shift bits (high byte) that type Char, or -1.
int KeyScanOfChar(QChar Char) {
    // Examples of the result: 'a' gives 0x41, 'A' gives 0x141 and '!' gives 0x131, the key of '1'
    // with the Shift bit.
    const ushort c = Char.unicode();
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    if (c >= 'A' && c <= 'Z') return ScanShift | c;
    for (const TKeyCaps& key : PunctuationKeys) {
        if (c == ushort(key.Plain)) return key.VirtualKey;
        if (c == ushort(key.Shifted)) return ScanShift | key.VirtualKey;
    }
    // These control characters have keys of their own and must be tested before the general Ctrl
    // range below, which also covers 8, 9, 10 and 13. Otherwise a tab would come out as Ctrl+I.
    switch (c) {
        case 8:
            return VK_BACK;
        case 9:
            return VK_TAB;
        case 10:
            return ScanCtrl | VK_RETURN;
        case 13:
            return VK_RETURN;
        case 27:
            return VK_ESCAPE;
        default:
            break;
    }
    // The remaining control characters are Ctrl plus a letter: 3 gives 0x243, which is Ctrl+C.
    // Character 0 falls through to -1.
    if (c >= 1 && c <= 26) return ScanCtrl | (c - 1 + 'A');
    return -1;
}

// The character a key types with or without Shift; 0 for none.
char CharOfKey(uint16_t VirtualKey, bool Shift) {
    // The reverse of KeyScanOfChar for a key without Ctrl: 0x41 gives 'a', or 'A' with Shift.
    if (VirtualKey >= 'A' && VirtualKey <= 'Z') return char(Shift ? VirtualKey : VirtualKey - 'A' + 'a');
    for (const TKeyCaps& key : PunctuationKeys)
        if (key.VirtualKey == VirtualKey) return Shift ? key.Shifted : key.Plain;
    switch (VirtualKey) {
        case VK_BACK:
            return 8;
        case VK_TAB:
            return 9;
        case VK_RETURN:
            return 13;
        case VK_ESCAPE:
            return 27;
        default:
            return 0;
    }
}

// ---------------------------------------------------------------------------
// Virtual keys and Qt keys
// ---------------------------------------------------------------------------

struct TKeyPair {
    uint16_t VirtualKey;
    Qt::Key Key;
};

// Searched in both directions, and the first match wins. A virtual key listed here does not reach
// the printable-key path.
constexpr TKeyPair NamedKeys[] = {
    {VK_BACK, Qt::Key_Backspace}, {VK_TAB, Qt::Key_Tab},          {VK_RETURN, Qt::Key_Return},
    {VK_SHIFT, Qt::Key_Shift},    {VK_CONTROL, Qt::Key_Control},  {VK_MENU, Qt::Key_Alt},
    {VK_PAUSE, Qt::Key_Pause},    {VK_CAPITAL, Qt::Key_CapsLock}, {VK_ESCAPE, Qt::Key_Escape},
    {VK_PRIOR, Qt::Key_PageUp},   {VK_NEXT, Qt::Key_PageDown},    {VK_END, Qt::Key_End},
    {VK_HOME, Qt::Key_Home},      {VK_LEFT, Qt::Key_Left},        {VK_UP, Qt::Key_Up},
    {VK_RIGHT, Qt::Key_Right},    {VK_DOWN, Qt::Key_Down},        {VK_INSERT, Qt::Key_Insert},
    {VK_DELETE, Qt::Key_Delete},  {VK_LWIN, Qt::Key_Meta},
};

constexpr int FunctionKeys = 24;

// The Qt key of a virtual key typed with or without Shift.
int QtKeyOfVirtualKey(uint16_t VirtualKey, bool Shift) {
    for (const TKeyPair& pair : NamedKeys)
        if (pair.VirtualKey == VirtualKey) return pair.Key;
    // The function keys are consecutive in both numberings, so the offset from F1 carries over:
    // VK_F1 + 4 becomes Qt::Key_F5.
    if (VirtualKey >= VK_F1 && VirtualKey < VK_F1 + FunctionKeys) return Qt::Key_F1 + (VirtualKey - VK_F1);
    // Printable keys: Qt names them by the (upper-case) character they type.
    const char c = CharOfKey(VirtualKey, Shift);
    // With Shift, 0x31 becomes '!' (0x21), while a letter key gives its upper-case code either
    // way. The lower bound keeps control characters from being taken for Qt key codes.
    if (c >= 32) return QChar(c).toUpper().unicode();
    return Qt::Key_unknown;
}

// The virtual key of a Qt key; 0 for none.
uint16_t VirtualKeyOfQtKey(int Key) {
    for (const TKeyPair& pair : NamedKeys)
        if (pair.Key == Key) return pair.VirtualKey;
    // Enter and Backtab are further Qt names for keys already in the table. They are mapped in
    // this direction only, so sent inputs use Return and Tab.
    if (Key == Qt::Key_Enter) return VK_RETURN;
    if (Key == Qt::Key_Backtab) return VK_TAB;
    if (Key >= Qt::Key_F1 && Key < Qt::Key_F1 + FunctionKeys) return uint16_t(VK_F1 + (Key - Qt::Key_F1));
    if (Key > 0 && Key < 0x80) {
        // Masking off the shift bits brings both characters of a key to one code: '1' and '!' both
        // give 0x31. A key pressed with Shift and released without it therefore clears the same
        // entry.
        const int scan = KeyScanOfChar(QChar(Key));
        if (scan > 0) return uint16_t(scan & 0xFF);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Key state of the program's windows
// ---------------------------------------------------------------------------

class TKeyStateTracker : public QObject {
public:
    static TKeyStateTracker& Instance() {
        // Allocated once and not deleted, so the filter outlives the application object and stays
        // usable during static destruction.
        static TKeyStateTracker* tracker = new TKeyStateTracker;
        return *tracker;
    }

    // The tracker watches ahead of the application's other filters: one
    // installed later may swallow a key (the main window's key dispatcher
    // takes Escape) that the key state must still see. Installing again
    // moves it to the front, so every query on the main thread puts it
    // there.
    void Install() {
        QCoreApplication* app = QCoreApplication::instance();
        // Without an application there is nothing to watch. Once installed, a query from another
        // thread leaves the filter where it is, since moving it is left to the application's own
        // thread.
        if (!app || (m_installedOn == app && QThread::currentThread() != app->thread())) return;
        m_installedOn = app;
        app->installEventFilter(this);
    }

    // Clears the recorded state only; the filter stays installed and goes on tracking.
    void Forget() {
        m_down.fill(false);
        m_pressed.fill(false);
        m_toggled.fill(false);
    }
    bool IsDown(uint16_t VirtualKey) const { return m_down[VirtualKey]; }
    bool IsToggled(uint16_t VirtualKey) const { return m_toggled[VirtualKey]; }
    // Reads and clears in one step, so a press is reported to one query only.
    bool TakePressed(uint16_t VirtualKey) {
        const bool pressed = m_pressed[VirtualKey];
        m_pressed[VirtualKey] = false;
        return pressed;
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        switch (Event->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease: {
                const auto* key = static_cast<QKeyEvent*>(Event);
                // Auto-repeat can arrive as release and press pairs on some platforms. Counting
                // them would flip the toggle and set the pressed flag again while the key is
                // simply held.
                if (!key->isAutoRepeat()) Track(VirtualKeyOfQtKey(key->key()), Event->type() == QEvent::KeyPress);
                break;
            }
            case QEvent::ApplicationStateChange:
                // Releases that happen while another program is in front are never seen.
                if (QGuiApplication::applicationState() != Qt::ApplicationActive) m_down.fill(false);
                break;
            default:
                break;
        }
        // The base implementation returns false, so tracking does not consume the event.
        return QObject::eventFilter(Watched, Event);
    }

private:
    // A key event reaches the filter once for every widget it travels
    // through; only changes of state count.
    void Track(uint16_t VirtualKey, bool Down) {
        // 0 means that the Qt key has no virtual key here. The other codes passed in fit in a
        // byte, which keeps the index inside the 256 entries.
        if (VirtualKey == 0 || m_down[VirtualKey] == Down) return;
        m_down[VirtualKey] = Down;
        if (Down) {
            m_pressed[VirtualKey] = true;
            // Flips for whichever key goes down, not just Caps Lock: after one press the toggle is
            // on, after the second it is off again.
            m_toggled[VirtualKey] = !m_toggled[VirtualKey];
        }
    }

    // Clears itself when the application object is destroyed, so a later application gets the
    // filter installed even if it lands at the same address.
    QPointer<QCoreApplication> m_installedOn;
    std::array<bool, 256> m_down{};
    std::array<bool, 256> m_pressed{};
    std::array<bool, 256> m_toggled{};
};

void InstallKeyStateTracker() { TKeyStateTracker::Instance().Install(); }

}  // namespace

void ForgetKeyStates() { TKeyStateTracker::Instance().Forget(); }

// Follow the keys from the start of the application object on.
Q_COREAPP_STARTUP_FUNCTION(InstallKeyStateTracker)

namespace {

bool MouseButtonDown(int VirtualKey) {
    // The button state belongs to the GUI application; under a plain QCoreApplication the buttons
    // count as up.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    switch (VirtualKey) {
        case VK_LBUTTON:
            return buttons & Qt::LeftButton;
        case VK_RBUTTON:
            return buttons & Qt::RightButton;
        case VK_MBUTTON:
            return buttons & Qt::MiddleButton;
        default:
            return false;
    }
}

// As a signed 16-bit value this is -32768, which is why callers test the state word with < 0.
constexpr int16_t KeyDownBit = int16_t(0x8000);

// A key's state word: the high bit while it is down, the low bit as LowBit
// answers for it. Mouse buttons only ever report the high bit.
template <typename TLowBit>
int16_t KeyStateWord(int VirtualKey, TLowBit LowBit) {
    // Rejects codes that would index outside the tracker's arrays.
    if (VirtualKey <= 0 || VirtualKey > 0xFF) return 0;
    if (VirtualKey == VK_LBUTTON || VirtualKey == VK_RBUTTON || VirtualKey == VK_MBUTTON)
        return MouseButtonDown(VirtualKey) ? KeyDownBit : 0;
    TKeyStateTracker& tracker = TKeyStateTracker::Instance();
    tracker.Install();
    int16_t state = tracker.IsDown(uint16_t(VirtualKey)) ? KeyDownBit : 0;
    if (LowBit(tracker, uint16_t(VirtualKey))) state |= 1;
    return state;
}

}  // namespace

// The query consumes the pressed flag. A key pressed and released since the last call gives 1, and
// the next call gives 0; a newly pressed key still held gives 0x8001, then 0x8000.
int16_t PlatformGetAsyncKeyState(int VirtualKey) {
    return KeyStateWord(VirtualKey, [](TKeyStateTracker& T, uint16_t Key) { return T.TakePressed(Key); });
}

// Reads the toggle without changing it, so this can be called repeatedly without disturbing
// PlatformGetAsyncKeyState.
int16_t PlatformGetKeyState(int VirtualKey) {
    return KeyStateWord(VirtualKey, [](TKeyStateTracker& T, uint16_t Key) { return T.IsToggled(Key); });
}

// ---------------------------------------------------------------------------
// TSendInputHelper
// ---------------------------------------------------------------------------

using TInputArray = TSendInputHelper::TInputArray;

// The record keeps the default type INPUT_KEYBOARD. Callers that take front() rely on exactly one
// element being returned.
TInputArray TSendInputHelper::GetKeyboardInput(uint16_t VirtualKey, uint16_t ScanCode, uint32_t Flags, uint32_t Time) {
    TInput input;
    input.VirtualKey = VirtualKey;
    input.ScanCode = ScanCode;
    input.Flags = Flags;
    input.Time = Time;
    return {input};
}

void TSendInputHelper::AddKeyboardInput(uint16_t VirtualKey, uint16_t ScanCode, uint32_t Flags, uint32_t Time) {
    Append(GetKeyboardInput(VirtualKey, ScanCode, Flags, Time));
}

TInputArray TSendInputHelper::GetVirtualKey(uint16_t VirtualKey, bool Press, bool Release) {
    TInputArray inputs;
    if (Press) inputs.push_back(GetKeyboardInput(VirtualKey, 0, 0, 0).front());
    if (Release) inputs.push_back(GetKeyboardInput(VirtualKey, 0, KEYEVENTF_KEYUP, 0).front());
    return inputs;
}

void TSendInputHelper::AddVirtualKey(uint16_t VirtualKey, bool Press, bool Release) {
    Append(GetVirtualKey(VirtualKey, Press, Release));
}

TInputArray TSendInputHelper::GetUnicodeChar(QChar SendChar, bool Press, bool Release) {
    TInputArray inputs;
    if (Press) inputs.push_back(GetKeyboardInput(0, SendChar.unicode(), KEYEVENTF_UNICODE, 0).front());
    if (Release)
        inputs.push_back(GetKeyboardInput(0, SendChar.unicode(), KEYEVENTF_UNICODE | KEYEVENTF_KEYUP, 0).front());
    return inputs;
}

// With Press, the modifiers are pressed before the key and released after it, even if the key
// itself stays down. 'A' pressed and released gives Shift down, 0x41 down, 0x41 up, Shift up.
// Release alone gives just the key-up, since the modifiers were already let go by the press.
TInputArray TSendInputHelper::GetChar(QChar SendChar, bool Press, bool Release) {
    if (!Press && !Release) return {};
    const ushort c = SendChar.unicode();
    // Characters outside 1 to 254 skip the layout lookup and go as unicode input.
    const int scan = c >= 1 && c <= 254 ? KeyScanOfChar(SendChar) : -1;
    // A character that no key of the layout types goes as itself.
    if (scan < 0) return GetUnicodeChar(SendChar, Press, Release);

    TShiftState modifiers;
    if (scan & ScanShift) modifiers |= Qt::ShiftModifier;
    if (scan & ScanCtrl) modifiers |= Qt::ControlModifier;
    TInputArray inputs;
    if (Press) inputs = GetShift(modifiers, true, false);
    const TInputArray key = GetVirtualKey(uint16_t(scan & 0xFF), Press, Release);
    inputs.insert(inputs.end(), key.begin(), key.end());
    if (Press) {
        const TInputArray up = GetShift(modifiers, false, true);
        inputs.insert(inputs.end(), up.begin(), up.end());
    }
    return inputs;
}

void TSendInputHelper::AddChar(QChar SendChar, bool Press, bool Release) { Append(GetChar(SendChar, Press, Release)); }

TInputArray TSendInputHelper::GetShift(TShiftState ShiftState, bool Press, bool Release) {
    // This order holds for pressing and for releasing alike; releases are not reversed.
    const std::pair<Qt::KeyboardModifier, uint16_t> keys[] = {
        {Qt::ShiftModifier, VK_SHIFT},
        {Qt::ControlModifier, VK_CONTROL},
        {Qt::AltModifier, VK_MENU},
        {Qt::MetaModifier, VK_LWIN},
    };
    TInputArray inputs;
    for (const auto& [modifier, key] : keys) {
        if (!ShiftState.testFlag(modifier)) continue;
        const TInputArray one = GetVirtualKey(key, Press, Release);
        inputs.insert(inputs.end(), one.begin(), one.end());
    }
    return inputs;
}

void TSendInputHelper::AddShift(TShiftState ShiftState, bool Press, bool Release) {
    Append(GetShift(ShiftState, Press, Release));
}

TInputArray TSendInputHelper::GetText(const QString& SendText, bool AppendReturn) {
    TInputArray inputs;
    // Runs over UTF-16 units, so a character outside the basic plane goes as two unicode inputs.
    // "Ab" gives six records: four for the shifted 'A' and two for 'b'.
    for (QChar c : SendText) {
        const TInputArray one = GetChar(c, true, true);
        inputs.insert(inputs.end(), one.begin(), one.end());
    }
    if (AppendReturn && !inputs.empty()) {
        const TInputArray enter = GetVirtualKey(VK_RETURN, true, true);
        inputs.insert(inputs.end(), enter.begin(), enter.end());
    }
    return inputs;
}

void TSendInputHelper::AddText(const QString& SendText, bool AppendReturn) { Append(GetText(SendText, AppendReturn)); }

namespace {
// A key's inputs between pressing and releasing the modifiers.
TInputArray WithShiftHeld(TSendInputHelper::TShiftState ShiftState, const TInputArray& Key) {
    // The modifiers wrap whatever the key part contains, including modifiers of its own.
    TInputArray inputs = TSendInputHelper::GetShift(ShiftState, true, false);
    const TInputArray up = TSendInputHelper::GetShift(ShiftState, false, true);
    inputs.insert(inputs.end(), Key.begin(), Key.end());
    inputs.insert(inputs.end(), up.begin(), up.end());
    return inputs;
}
}  // namespace

// The case of the character matters: Ctrl with 'c' sends Ctrl+C, while Ctrl with 'C' sends
// Ctrl+Shift+C, because GetChar adds the Shift that the capital needs.
TInputArray TSendInputHelper::GetShortCut(TShiftState ShiftState, QChar ShortChar) {
    return WithShiftHeld(ShiftState, GetChar(ShortChar, true, true));
}

// Sends the key with exactly the given modifiers, as no character has to be looked up.
TInputArray TSendInputHelper::GetShortCut(TShiftState ShiftState, TVirtualKeyCode ShortVK) {
    return WithShiftHeld(ShiftState, GetVirtualKey(ShortVK, true, true));
}

void TSendInputHelper::AddShortCut(TShiftState ShiftState, QChar ShortChar) {
    Append(GetShortCut(ShiftState, ShortChar));
}

void TSendInputHelper::AddShortCut(TShiftState ShiftState, TVirtualKeyCode ShortVK) {
    Append(GetShortCut(ShiftState, ShortVK));
}

// Only queues a marker; the waiting happens in Flush.
void TSendInputHelper::AddDelay(uint32_t Milliseconds) {
    TInput marker;
    marker.Type = INPUT_DELAY;
    marker.DelayMilliseconds = Milliseconds;
    FInputs.push_back(marker);
}

// Goes through the asynchronous query and so also takes the key's pressed flag from the next
// caller.
bool TSendInputHelper::IsVirtualKeyPressed(uint16_t VirtualKey) { return PlatformGetAsyncKeyState(VirtualKey) < 0; }

void TSendInputHelper::Append(const TInputArray& Inputs) {
    FInputs.insert(FInputs.end(), Inputs.begin(), Inputs.end());
}

namespace {

// Turns keyboard inputs into key events for one receiver, keeping the
// modifier keys that the inputs hold down.
class TKeyEventSender {
public:
    explicit TKeyEventSender(QObject* Receiver) : m_receiver(Receiver) {
        const std::pair<uint16_t, Qt::KeyboardModifier> keys[] = {
            {VK_SHIFT, Qt::ShiftModifier},
            {VK_CONTROL, Qt::ControlModifier},
            {VK_MENU, Qt::AltModifier},
            {VK_LWIN, Qt::MetaModifier},
        };
        // Starts from the modifiers already held according to the tracker, so sent keys combine
        // with them until an input releases them.
        for (const auto& [key, modifier] : keys)
            if (PlatformGetKeyState(key) < 0) m_modifiers |= modifier;
    }

    void Post(const TSendInputHelper::TInput& Input) {
        // The receiver may have been destroyed by an event delivered earlier in the same Flush;
        // the remaining inputs are then dropped.
        if (!m_receiver) return;
        const bool up = Input.Flags & TSendInputHelper::KEYEVENTF_KEYUP;
        int key = Qt::Key_unknown;
        QString text;
        if (Input.Flags & TSendInputHelper::KEYEVENTF_UNICODE) {
            const QChar c(Input.ScanCode);
            // The key code is the upper-case character while the text keeps the case, so 'ä' is
            // sent with key 0xC4 and text "ä".
            key = c.toUpper().unicode();
            text = c;
        } else {
            // Must run before the key is looked up, because the character depends on Shift. The
            // event for a modifier key thus carries the state after the change: set on its
            // key-down, cleared on its key-up.
            UpdateModifiers(Input.VirtualKey, !up);
            const bool shift = m_modifiers.testFlag(Qt::ShiftModifier);
            key = QtKeyOfVirtualKey(Input.VirtualKey, shift);
            const char c = CharOfKey(Input.VirtualKey, shift);
            // With Ctrl, Alt or Meta held the event carries no text, so a receiver that inserts
            // event text does not type the letter of a shortcut.
            if (c && !(m_modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) text = QChar(c);
        }
        // The event queue takes ownership of the event, which therefore has to be allocated with
        // new.
        QCoreApplication::postEvent(m_receiver,
                                    new QKeyEvent(up ? QEvent::KeyRelease : QEvent::KeyPress, key, m_modifiers, text));
    }

    // Delivers what was posted so far.
    void Deliver() {
        // Event type 0 means all types, so other events already posted to the receiver are
        // delivered here as well.
        if (m_receiver) QCoreApplication::sendPostedEvents(m_receiver, 0);
    }

private:
    void UpdateModifiers(uint16_t VirtualKey, bool Down) {
        Qt::KeyboardModifier modifier = Qt::NoModifier;
        switch (VirtualKey) {
            case VK_SHIFT:
                modifier = Qt::ShiftModifier;
                break;
            case VK_CONTROL:
                modifier = Qt::ControlModifier;
                break;
            case VK_MENU:
                modifier = Qt::AltModifier;
                break;
            case VK_LWIN:
                modifier = Qt::MetaModifier;
                break;
            default:
                return;
        }
        // Other keys have returned above, so only a modifier's own input changes the set.
        m_modifiers.setFlag(modifier, Down);
    }

    QPointer<QObject> m_receiver;
    Qt::KeyboardModifiers m_modifiers;
};

QObject* FocusedReceiver() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
    // Falls back to the focused window when no object has the focus. If that is null too, the
    // sender discards the inputs.
    if (QObject* focus = QGuiApplication::focusObject()) return focus;
    return QGuiApplication::focusWindow();
}

}  // namespace

void TSendInputHelper::Flush() {
    TInputArray inputs;
    // The list is emptied before anything is sent, so inputs added by an event handler during a
    // delivery start a new list and are not mixed into the one being sent.
    inputs.swap(FInputs);
    if (inputs.empty()) return;

    // Typed with Caps Lock off; its state is restored afterwards.
    if (PlatformGetKeyState(VK_CAPITAL) == 1) {
        // The comparison with 1 means on and not held: while Caps Lock is physically down the word
        // is negative and nothing is added. One press in front switches it off, and the same press
        // at the end switches it on again.
        const TInputArray caps = GetVirtualKey(VK_CAPITAL, true, true);
        inputs.insert(inputs.begin(), caps.begin(), caps.end());
        inputs.insert(inputs.end(), caps.begin(), caps.end());
    }

    TKeyEventSender sender(FocusedReceiver());
    for (const TInput& input : inputs) {
        if (input.Type == INPUT_DELAY) {
            // Posted events would otherwise still be queued during the sleep, and the delay would
            // not separate the inputs on either side of it.
            sender.Deliver();
            // Blocks the calling thread, so the event loop does not run meanwhile. Inputs after
            // the last marker stay posted until the event loop takes them.
            QThread::msleep(input.DelayMilliseconds);
        } else if (input.Type == INPUT_KEYBOARD) {
            sender.Post(input);
        }
    }
}
