/*
 * Shows a small modal dialog that edits one adapter input string, typed by hand or filled from
 * what the adapter sends. Execute puts the adapter into its editing state, empties its read event,
 * gives the form the device and the current string, and stores the memo's text when the dialog
 * ends with mrOk. In the form the two check boxes work as a pair: they decide whether the memo
 * accepts typing and whether a handler that feeds the memo sits in the adapter's read event. That
 * handler refers to the form, so the earlier event has to be back in place before the form is
 * destroyed.
 */
#include "control/forms/ZEL_LAN_Adapter_InputEditor_Dialog.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

TForm_LAN_Adapter_InputEditor_Dialog::TForm_LAN_Adapter_InputEditor_Dialog(QWidget* AOwner)
    : TForm_ZuzezuvoDLG(AOwner) {
    setObjectName(QStringLiteral("Form_LAN_Adapter_InputEditor_Dialog"));
    setWindowTitle(QStringLiteral("Form_LAN_Adapter_InputEditor_Dialog"));
    setMinimumWidth(170);
    resize(266, 220);
    auto* layout = new QVBoxLayout(Panel_All_Settings);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    CheckBox_Edit = new QCheckBox(QStringLiteral("Edit"));
    CheckBox_Edit->setObjectName(QStringLiteral("CheckBox_Edit"));
    CheckBox_Edit->setChecked(true);
    CheckBox_Record = new QCheckBox(QStringLiteral("Record"));
    CheckBox_Record->setObjectName(QStringLiteral("CheckBox_Record"));
    Button_Clear = new QPushButton(QStringLiteral("Clear"));
    Button_Clear->setObjectName(QStringLiteral("Button_Clear"));
    top->addWidget(CheckBox_Edit);
    top->addWidget(CheckBox_Record);
    top->addStretch(1);
    top->addWidget(Button_Clear);
    layout->addLayout(top);
    Memo_InputString = new QPlainTextEdit;
    Memo_InputString->setObjectName(QStringLiteral("Memo_InputString"));
    Memo_InputString->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo_InputString->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo_InputString->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The filter reports the loss of focus, on which eventFilter trims the text.
    Memo_InputString->installEventFilter(this);
    layout->addWidget(Memo_InputString, 1);

    // A click (the user's) sets the other box to the opposite.
    connect(CheckBox_Edit, &QCheckBox::clicked, this, [this](bool On) {
        // setChecked from code emits no clicked signal, so the two handlers do not call each other
        // in a circle.
        CheckBox_Record->setChecked(!On);
        ApplyEditRecord();
    });
    connect(CheckBox_Record, &QCheckBox::clicked, this, [this](bool On) {
        CheckBox_Edit->setChecked(!On);
        ApplyEditRecord();
    });
    connect(Button_Clear, &QPushButton::clicked, this, [this] { Memo_InputString->clear(); });
}

void TForm_LAN_Adapter_InputEditor_Dialog::ApplyEditRecord() {
    Memo_InputString->setReadOnly(!CheckBox_Edit->isChecked());
    TQMX_LAN_Adapter_Device* a = FAssigned_LAN_Adapter_Device;
    // Without a device the memo still follows the Edit box; there is just no read event to set.
    if (!a) return;
    if (CheckBox_Record->isChecked())
        a->OnAdapter_ClientRead = [this](TQMX_LAN_Adapter_Device* Sender, const QString& Data) {
            RecordAdapterInput(Sender, Data);
        };
    else
        a->OnAdapter_ClientRead = nullptr;
}

// Takes over data that begins with one of four known prefixes; anything else leaves the memo as it
// is.
void TForm_LAN_Adapter_InputEditor_Dialog::RecordAdapterInput(TQMX_LAN_Adapter_Device*, const QString& Data) {
    if (!FAssigned_LAN_Adapter_Device || TQMX_LAN_Adapter_Device::IsSystemInput(Data)) return;
    // Port and serial inputs in a row build up a sequence; an infrared code
    // or a MIDI note stands alone.
    if (Data.startsWith(QStringLiteral("Digital_Input_Port")) || Data.startsWith(QStringLiteral("RS232_Dev")))
        Memo_InputString->setPlainText(Memo_InputString->toPlainText() + Data);
    else if (Data.startsWith(QStringLiteral("IR_DevA:input=")) || Data.startsWith(QStringLiteral("MIDI:note=")))
        Memo_InputString->setPlainText(Data);
}

// Trims the end of the text: "A" followed by three line breaks keeps one of them, and a text of
// line breaks alone shrinks to a single one.
void TForm_LAN_Adapter_InputEditor_Dialog::Memo_InputStringExit() {
    QString text = Memo_InputString->toPlainText();
    const QString before = text;
    // One final line break stays; the empty lines after it go.
    while (text.count(QLatin1Char('\n')) >= 1 && text.size() >= 2 && text.endsWith(QStringLiteral("\n\n")))
        text.chop(1);
    // setPlainText resets the cursor and the undo history, so an unchanged text is not set again.
    if (text != before) Memo_InputString->setPlainText(text);
}

bool TForm_LAN_Adapter_InputEditor_Dialog::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == Memo_InputString && Event->type() == QEvent::FocusOut) Memo_InputStringExit();
    return TForm_ZuzezuvoDLG::eventFilter(Watched, Event);
}

bool TLAN_Adapter_InputEditor_Dialog::Execute(TQMX_LAN_Adapter_Device* Assigned_LAN_Adapter_Device,
                                              TQMX_LAN_Adapter_Input* AssignedInput) {
    // ShowModal runs an event loop in which a second call can arrive; it would save the dialog's
    // own handler as the previous one, so it is turned away.
    if (FRekursion || !Assigned_LAN_Adapter_Device || !AssignedInput) return false;
    FRekursion = true;
    TQMX_LAN_Adapter_Device* a = Assigned_LAN_Adapter_Device;
    auto previousRead = a->OnAdapter_ClientRead;
    bool result = false;
    {
        // Declared before the guard, so the guard runs first and still finds a living form when it
        // takes the recording handler out of the adapter.
        TForm_LAN_Adapter_InputEditor_Dialog form;
        // Whatever happens, the adapter gets its read event back.
        const auto restore = qScopeGuard([&] {
            form.SetAssigned_LAN_Adapter_Device(nullptr);
            a->OnAdapter_ClientRead = previousRead;
            a->SetEditing(false);
            FRekursion = false;
        });
        a->SetEditing(true);
        a->OnAdapter_ClientRead = nullptr;
        form.SetAssigned_LAN_Adapter_Device(a);
        form.Memo_InputString->setPlainText(AssignedInput->InputString());
        if (form.ShowModal() == mrOk) {
            QString text = form.Memo_InputString->toPlainText();
            text.remove(QLatin1Char('\r'));
            AssignedInput->SetInputString(text);
            result = true;
        }
    }
    return result;
}

#include "moc_ZEL_LAN_Adapter_InputEditor_Dialog.cpp"
