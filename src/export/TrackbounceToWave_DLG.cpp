/*
 * Mixes the selected area of the timeline offline and writes it as 16-bit stereo into a wave file.
 * The dialog object keeps the user's choices in the ini file, and its Execute fills a form with
 * them and reads them back after success. In the form, SetWaveFileName examines the chosen file
 * and decides which of the three methods are possible. OK then leads to RunBounce, which pulls
 * blocks from the mixer, converts them and writes them through the wave editor's document. The
 * loop runs on the calling thread and pumps events itself, so FBouncing guards the handlers
 * against being entered again. Scope guards return the transport, mixer and controls to their
 * earlier state on every way out.
 */
#include "export/TrackbounceToWave_DLG.h"

#include "audio/WaveDatei_Manager.h"
#include "audio/WaveMixer.h"
#include "audio/forms/Form_WaveEditor.h"
#include "audio/forms/WaveViewControl.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Formatting.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/ZEL_MessageBox.h"
#include "foundation/forms/Form_ZELBaseClass.h"
#include "foundation/forms/Form_ZELDialog.h"
#include "foundation/forms/Progress_Dlg.h"
#include "foundation/forms/QMX_Components.h"
#include "foundation/forms/QMX_ControlUtils.h"
#include "foundation/forms/SendInputHelper.h"
#include "services/MainWindowServices.h"
#include "services/WindowLayerServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

const QString cTrackbounceSection = QStringLiteral("Wave_Trackbouncing");
const QString cTrackbounceSource = QStringLiteral("WAVE-export");
const QString cTrackbounceErrorCaption = QStringLiteral("Trackbouncing Error");
// Frames of one mixer block: 25000 stereo 16-bit frames are 100000 bytes.
constexpr int cTrackbounceBlockFrames = 25000;
// Fills of one block before the bounce takes what the mixer gave.
constexpr int cTrackbounceFillAttempts = 11;

bool trackbounceHasWavExtension(const QString& FileName) {
    // Only the last suffix counts and case does not matter: "mix.final.Wav" passes, "mix.wav.bak"
    // does not.
    return QFileInfo(FileName).suffix().compare(QLatin1String("WAV"), Qt::CaseInsensitive) == 0;
}

// Two names of the same file: paths are case-sensitive here, so a document
// whose name differs only in case is another file.
bool trackbounceSameFile(const QString& A, const QString& B) {
    // Absolute paths are compared, so a relative and a full spelling of one file match. An empty A
    // never matches, because the absolute path of an empty name is no real file.
    return !A.isEmpty() && QFileInfo(A).absoluteFilePath() == QFileInfo(B).absoluteFilePath();
}

void trackbounceLog(const QString& Text) { GlobalApplicationHintText(Text, true, cTrackbounceSource); }

int trackbounceAsk(const QString& Text, const QString& Caption, int NoBoxAnswer) {
    // NoBoxAnswer is returned when no message box service is installed, so each caller picks the
    // answer that suits its case.
    return CallOr(WindowLayerServices().MessageBox, NoBoxAnswer, Text, Caption, MB_YESNO | MB_ICONQUESTION,
                  MessageBoxTimeOutMS);
}

TWaveMixer* trackbounceMixer() { return TWaveMixer::GlobalWaveMixer.load(); }

QString trackbouncePositionText(int64_t Position) {
    TGlobalMediaManager* manager = GlobalMediaManager;
    // Without a media manager the position is shown as plain time from its milliseconds, so the
    // labels still have a text.
    return manager ? manager->PositionToTimeStr(Position, false)
                   : MSToTimeStr(TGlobalMediaManager::PositionToMS(Position));
}

bool trackbounceIsFloat(const FAudioWaveFormatExtensible& Format) {
    // Tag 3 is the plain IEEE float format. With the extensible tag 0xFFFE the sample type stands
    // in the SubFormat GUID instead, so both places have to be looked at.
    if (Format.Format.wFormatTag == 3) return true;
    return Format.Format.wFormatTag == 0xFFFE &&
           std::memcmp(&Format.SubFormat, &DATAFORMAT_SUBTYPE_IEEE_FLOAT, sizeof(FAudioGUID)) == 0;
}

int16_t trackbounceFloatTo16(double Value) {
    // Scales, cuts off the fraction and clamps: 0.5 gives 16384, while 1.0 would give 32768 and is
    // held at 32767. The lower limit is -32767, so -1.0 does not reach -32768. Clamping has to
    // come before the cast, since an out-of-range conversion to int16_t is undefined.
    return int16_t(std::clamp(std::trunc(Value * 32768.0), -32767.0, 32767.0));
}

}  // namespace

int64_t TrackbounceFramesTo16BitStereo(const FAudioWaveFormatExtensible& Format, const void* Frames, int64_t Count,
                                       std::vector<int16_t>& Out) {
    // Out is emptied first, so after a refused format the caller finds no frames of an earlier
    // block in it.
    Out.clear();
    const int channels = Format.Format.nChannels;
    const int bits = Format.Format.wBitsPerSample;
    const bool isFloat = trackbounceIsFloat(Format);
    const int bytes = bits / 8;
    // Floats must be 32 bits wide and integers 16, 24 or 32. The block align has to cover all
    // channels, for example at least 6 bytes for 24-bit stereo; otherwise the sample reads below
    // would leave the frame. Any mismatch returns 0, which RunBounce treats as an abort.
    if (!Frames || Count <= 0 || channels <= 0 || (isFloat && bits != 32) ||
        (!isFloat && bits != 16 && bits != 24 && bits != 32) || Format.Format.nBlockAlign < channels * bytes)
        return 0;
    Out.resize(size_t(Count) * 2);
    const auto* in = static_cast<const uint8_t*>(Frames);
    auto sample = [&](const uint8_t* p) -> int16_t {
        if (isFloat) {
            float f;
            // The bytes are copied because a sample in a byte buffer need not be aligned for a
            // float or an integer.
            std::memcpy(&f, p, 4);
            return trackbounceFloatTo16(f);
        }
        switch (bits) {
            case 16: {
                int16_t s;
                std::memcpy(&s, p, 2);
                return s;
            }
            case 24:
                // Little-endian 24-bit: the low byte p[0] is dropped and the upper two form the
                // result. The bytes 56 34 12 (hex) become 0x1234.
                return int16_t(uint16_t(p[1]) | uint16_t(p[2]) << 8);
            default: {
                int32_t s;
                std::memcpy(&s, p, 4);
                // Keeps the upper half, so 0x12345678 becomes 0x1234. The low bits are cut off
                // without rounding or dither.
                return int16_t(s >> 16);
            }
        }
    };
    for (int64_t f = 0; f < Count; ++f) {
        // The step from frame to frame is nBlockAlign, not channels times bytes, so padding at the
        // end of a frame is skipped.
        const uint8_t* frame = in + f * Format.Format.nBlockAlign;
        const int16_t left = sample(frame);
        // Mono is doubled to both sides. With more than two channels only the first two are used;
        // the others are not mixed in.
        const int16_t right = channels > 1 ? sample(frame + bytes) : left;
        Out[size_t(f) * 2] = left;
        Out[size_t(f) * 2 + 1] = right;
    }
    return Count;
}

// ---------------------------------------------------------------------------
// The form
// ---------------------------------------------------------------------------

TForm_TrackbounceToWave_Dialog::TForm_TrackbounceToWave_Dialog(TMehrSpurControl* Control, QWidget* AOwner)
    : QDialog(AOwner), FControl(Control) {
    // The export windows count as modal dialogs while they exist.
    ModalDialogCounter.fetch_add(1);
    setObjectName(QStringLiteral("Form_TrackbounceToWave_Dialog"));
    setWindowTitle(QStringLiteral("WAVE-export..."));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* layout = new QVBoxLayout(this);
    // Sets the object name and hands the widget back as a QWidget pointer, which is why the
    // callers cast it to the type they have just created.
    auto named = [](QWidget* W, const char* Name) {
        W->setObjectName(QLatin1String(Name));
        return W;
    };

    GroupBox1 =
        static_cast<QGroupBox*>(named(new QGroupBox(QStringLiteral("Destination wave-file"), this), "GroupBox1"));
    GroupBox1->setToolTip(QStringLiteral("Enter the name of the wave-file you want to trackbounce to..."));
    auto* fileRow = new QHBoxLayout(GroupBox1);
    Edit_WaveFile = static_cast<QLineEdit*>(named(new QLineEdit(GroupBox1), "Edit_WaveFile"));
    Edit_WaveFile->setMinimumWidth(360);
    Button_BrowseWaveFile = static_cast<QPushButton*>(
        named(new QPushButton(QStringLiteral("Browse..."), GroupBox1), "Button_BrowseWaveFile"));
    fileRow->addWidget(Edit_WaveFile, 1);
    fileRow->addWidget(Button_BrowseWaveFile);
    layout->addWidget(GroupBox1);

    GroupBox2 = static_cast<QGroupBox*>(named(new QGroupBox(QStringLiteral("Method"), this), "GroupBox2"));
    auto* methods = new QVBoxLayout(GroupBox2);
    RadioButton_CreateNewFile = static_cast<QRadioButton*>(named(
        new QRadioButton(QStringLiteral("Create new file / Rewrite file"), GroupBox2), "RadioButton_CreateNewFile"));
    RadioButton_CreateNewFile->setToolTip(QStringLiteral("Create a new file / delete existing file befor starting!"));
    RadioButton_OverwriteWaveData = static_cast<QRadioButton*>(named(
        new QRadioButton(QStringLiteral("Overwrite wave data of existing file from area-start position"), GroupBox2),
        "RadioButton_OverwriteWaveData"));
    RadioButton_OverwriteWaveData->setToolTip(QStringLiteral(
        "Wave-data of the selected file will be overwritten, beginning at the area-start (From) position"));
    RadioButton_AppendToWaveFile = static_cast<QRadioButton*>(
        named(new QRadioButton(QStringLiteral("Append to existing file"), GroupBox2), "RadioButton_AppendToWaveFile"));
    RadioButton_AppendToWaveFile->setToolTip(
        QStringLiteral("Append data to the wave-file, old data is not overwritten"));
    // SetMethod keeps exactly one checked.
    for (QRadioButton* r : {RadioButton_CreateNewFile, RadioButton_OverwriteWaveData, RadioButton_AppendToWaveFile}) {
        // Qt's own exclusivity would refuse to uncheck the one checked button, which SetMethod
        // does directly. With it off, a click on the checked button unchecks it at first, and the
        // clicked handler checks it again. The handler sits on clicked, which setChecked does not
        // emit, so SetMethod cannot call itself.
        r->setAutoExclusive(false);
        methods->addWidget(r);
        connect(r, &QRadioButton::clicked, this, [this, r] { RadioButton_ChangeMethodClick(r); });
    }
    layout->addWidget(GroupBox2);

    auto* area = new QHBoxLayout;
    // Builds one captioned box with a centred label and stores both in the members passed by
    // reference.
    auto areaBox = [&](QGroupBox*& Box, QLabel*& Label, const QString& Caption, const QString& Hint,
                       const char* BoxName, const char* LabelName) {
        Box = static_cast<QGroupBox*>(named(new QGroupBox(Caption, this), BoxName));
        Box->setToolTip(Hint);
        auto* l = new QVBoxLayout(Box);
        Label = static_cast<QLabel*>(named(new QLabel(Box), LabelName));
        Label->setAlignment(Qt::AlignCenter);
        l->addWidget(Label);
        area->addWidget(Box);
    };
    areaBox(GroupBox3, Label_FromPos, QStringLiteral("From"), QStringLiteral("Startposition for trackbouncing"),
            "GroupBox3", "Label_FromPos");
    areaBox(GroupBox4, Label_ToPos, QStringLiteral("To"), QStringLiteral("Endposition of trackbouncing"), "GroupBox4",
            "Label_ToPos");
    areaBox(GroupBox5, Label_Length, QStringLiteral("= Length"), QStringLiteral("Resulting length of the area"),
            "GroupBox5", "Label_Length");
    layout->addLayout(area);

    GroupBox6 = static_cast<QGroupBox*>(
        named(new QGroupBox(QStringLiteral("LBE (D-LOK Last Bit Encoding)"), this), "GroupBox6"));
    auto* lbe = new QVBoxLayout(GroupBox6);
    CheckBox_EnableLastBitEncoding = static_cast<QCheckBox*>(
        named(new QCheckBox(QStringLiteral("Encode D-LOK-data to the last bit of the wave-file"), GroupBox6),
              "CheckBox_EnableLastBitEncoding"));
    lbe->addWidget(CheckBox_EnableLastBitEncoding);
    layout->addWidget(GroupBox6);

    auto* bottom = new QHBoxLayout;
    CheckBox_CloseFileAfterwards = static_cast<QCheckBox*>(named(
        new QCheckBox(QStringLiteral("Close wave-file after trackbouncing"), this), "CheckBox_CloseFileAfterwards"));
    bottom->addWidget(CheckBox_CloseFileAfterwards);
    bottom->addStretch();
    Button_OK = static_cast<QPushButton*>(named(new QPushButton(QStringLiteral("OK"), this), "Button_OK"));
    Button_CANCEL = static_cast<QPushButton*>(named(new QPushButton(QStringLiteral("CANCEL"), this), "Button_CANCEL"));
    // Without this, Enter in the file name field could press OK and start a bounce while the user
    // only meant to finish the name.
    Button_OK->setAutoDefault(false);
    Button_CANCEL->setAutoDefault(false);
    bottom->addWidget(Button_OK);
    bottom->addWidget(Button_CANCEL);
    layout->addLayout(bottom);

    connect(Button_OK, &QPushButton::clicked, this, [this] { Button_OKClick(); });
    connect(Button_CANCEL, &QPushButton::clicked, this, [this] { reject(); });
    connect(Button_BrowseWaveFile, &QPushButton::clicked, this, [this] { Button_BrowseWaveFileClick(); });
    connect(Edit_WaveFile, &QLineEdit::editingFinished, this, [this] { Edit_WaveFileExit(); });
    // A line edit has no double-click signal, so eventFilter catches the event there and opens the
    // file dialog.
    Edit_WaveFile->installEventFilter(this);

    WaveFileDialog = new TQMXOpenDialog(this);
    WaveFileDialog->setObjectName(QStringLiteral("WaveFileDialog"));
    WaveFileDialog->DefaultExt = QStringLiteral("WAV");
    WaveFileDialog->Filter = QStringLiteral("Wave files (*.WAV)|*.WAV");

    int alpha = 255;
    // Opacity is set only for a real transparency: 255 leaves the window as it is, 204 gives 0.8.
    if (DialogTransparencySetting(alpha) && alpha < 255) setWindowOpacity(alpha / 255.0);
    ShowAreaTexts();
}

// Balances the increment in the constructor; the count covers the form's whole lifetime, not just
// the time it is shown.
TForm_TrackbounceToWave_Dialog::~TForm_TrackbounceToWave_Dialog() { ModalDialogCounter.fetch_sub(1); }

bool TForm_TrackbounceToWave_Dialog::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == Edit_WaveFile && Event->type() == QEvent::MouseButtonDblClick && !FBouncing) {
        Button_BrowseWaveFileClick();
        // Returning true stops the event here, so the line edit does not also select the word
        // under the mouse.
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

void TForm_TrackbounceToWave_Dialog::ShowAreaTexts() {
    // Without a control all three labels show position 0.
    const int64_t start = FControl ? FControl->AreaStart() : 0;
    const int64_t stop = FControl ? FControl->AreaStop() : 0;
    Label_FromPos->setText(trackbouncePositionText(start));
    Label_ToPos->setText(trackbouncePositionText(stop));
    Label_Length->setText(trackbouncePositionText(stop - start));
}

// The file dialog's FileName is the name that was last examined or opened, while the edit field
// may hold text that is still being typed. OK and Execute therefore work with this one.
QString TForm_TrackbounceToWave_Dialog::WaveFileName() const { return WaveFileDialog->FileName; }

// Unchecks the others as well as checking Button. It does not test whether the button is enabled;
// ApplyMethodFallback does that afterwards.
void TForm_TrackbounceToWave_Dialog::SetMethod(QRadioButton* Button) {
    for (QRadioButton* r : {RadioButton_CreateNewFile, RadioButton_OverwriteWaveData, RadioButton_AppendToWaveFile})
        r->setChecked(r == Button);
}

void TForm_TrackbounceToWave_Dialog::RadioButton_ChangeMethodClick(QRadioButton* Sender) { SetMethod(Sender); }

// The order of the tests makes the fallback a chain. With Append checked but both existing-file
// methods disabled, the first test moves to Overwrite and the second on to Create. The last test
// covers the case that nothing is checked. isEnabled is also false while the surrounding group box
// is disabled, so a call during a bounce would always end at Create.
void TForm_TrackbounceToWave_Dialog::ApplyMethodFallback() {
    if (RadioButton_AppendToWaveFile->isChecked() && !RadioButton_AppendToWaveFile->isEnabled())
        SetMethod(RadioButton_OverwriteWaveData);
    if (RadioButton_OverwriteWaveData->isChecked() && !RadioButton_OverwriteWaveData->isEnabled())
        SetMethod(RadioButton_CreateNewFile);
    if (!RadioButton_AppendToWaveFile->isChecked() && !RadioButton_OverwriteWaveData->isChecked())
        SetMethod(RadioButton_CreateNewFile);
}

// Decides from the file which methods are offered and whether OK is possible. All three flags
// start as false, so a name without the WAV extension or a file the probe did not take leaves OK
// disabled.
void TForm_TrackbounceToWave_Dialog::SetWaveFileName(const QString& FileName) {
    bool ok = false;
    bool append = false;
    bool overwrite = false;
    TWaveMixer* mixer = trackbounceMixer();
    if (trackbounceHasWavExtension(FileName)) {
        if (!QFileInfo::exists(FileName)) {
            ok = true;  // a new file will be created
        } else {
            // The probe is a temporary object without an owner and is gone at the end of this
            // block, before RunBounce opens the file as a document.
            TWaveDatei probe(nullptr);
            probe.OpenFiles(FileName);
            // The probe must carry the requested name after opening; if it does not, the file was
            // not taken and no method is offered.
            if (probe.WaveDateiName() == FileName) {
                if (mixer && probe.IsStereo() && int(probe.SampleRate()) == mixer->SampleRate()) {
                    ok = true;
                    append = true;
                    const int64_t startSample = FControl ? mixer->PositionToSample(FControl->AreaStart(), 0) : 0;
                    // Overwriting needs a file that reaches the area's start, or a gap would arise
                    // before the first written frame. A file of 48000 samples allows a start at
                    // 48000, which writes right behind its end, but not one at 96000.
                    overwrite = probe.WaveDateiSamples() >= startSample;
                } else {
                    CallOr(WindowLayerServices().MessageBox, int(mrOk),
                           QStringLiteral("Only stereo wavefiles with the same samplerate as project are allowed, or "
                                          "enter a new filename."),
                           QStringLiteral("Wrong fileformat"), MB_OK | MB_ICONHAND, MessageBoxTimeOutMS);
                    // OK stays possible even after the message, but with Append and Overwrite off
                    // only Create is left, and RunBounce then makes the file anew in the mixer's
                    // format.
                    ok = true;
                }
            }
        }
    }
    // The buttons' enabled states have to be set before the fallback, which reads them.
    RadioButton_AppendToWaveFile->setEnabled(append);
    RadioButton_OverwriteWaveData->setEnabled(overwrite);
    ApplyMethodFallback();
    // The dialog and the edit field get the same name, so the next Edit_WaveFileExit sees no
    // difference and does not examine the file again.
    WaveFileDialog->FileName = FileName;
    Edit_WaveFile->setText(FileName);
    Button_OK->setEnabled(ok);
}

void TForm_TrackbounceToWave_Dialog::Edit_WaveFileExit() {
    // editingFinished comes with Enter and again when the focus leaves. The comparison keeps an
    // unchanged name from being probed twice and its message from being shown twice.
    if (FBouncing || Edit_WaveFile->text() == WaveFileDialog->FileName) return;
    SetWaveFileName(Edit_WaveFile->text());
}

void TForm_TrackbounceToWave_Dialog::Button_BrowseWaveFileClick() {
    if (FBouncing) return;
    // The file dialog starts from what the user typed; the choice then goes through the same check
    // as typed names.
    WaveFileDialog->FileName = Edit_WaveFile->text();
    if (WaveFileDialog->Execute(this)) SetWaveFileName(WaveFileDialog->FileName);
}

void TForm_TrackbounceToWave_Dialog::ErrorBox(const QString& Text) {
    // The text is logged before the box opens, so it is in the log even where no box can be shown.
    trackbounceLog(cTrackbounceErrorCaption + QStringLiteral(": ") + Text);
    CallOr(WindowLayerServices().MessageBox, int(mrOk), Text, cTrackbounceErrorCaption, MB_OK | MB_ICONHAND,
           MessageBoxTimeOutMS);
}

// CANCEL and QDialog's own ESC handling both arrive here, so this one test covers both.
void TForm_TrackbounceToWave_Dialog::reject() {
    // The bounce ends by itself or by ESC; the dialog stays until then.
    if (FBouncing) return;
    QDialog::reject();
}

void TForm_TrackbounceToWave_Dialog::closeEvent(QCloseEvent* Event) {
    if (FBouncing) {
        // An ignored close event leaves the window open. This matters because RunBounce still uses
        // the form's widgets while it pumps events.
        Event->ignore();
        return;
    }
    QDialog::closeEvent(Event);
}

void TForm_TrackbounceToWave_Dialog::keyPressEvent(QKeyEvent* Event) {
    // ESC while bouncing asks whether to cancel the bounce, not the dialog.
    if (FBouncing) {
        // The accepted key goes no further; RunBounce finds ESC by polling the key state after
        // each block.
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}

// Holds the exclusive command access, checks the name, asks about an existing file and runs the
// bounce. The dialog closes only when RunBounce answers true, so after an error the user can
// change the settings and try again.
void TForm_TrackbounceToWave_Dialog::Button_OKClick() {
    if (FBouncing) return;
    ExclusiveCommandAccessCounter_Change(true);
    // The counter is lowered by the guard, so the early returns below cannot leave it raised.
    const auto lower = qScopeGuard([] { ExclusiveCommandAccessCounter_Change(false); });
    const QString fileName = WaveFileDialog->FileName;
    if (!trackbounceHasWavExtension(fileName)) return;
    if (QFileInfo::exists(fileName) &&
        trackbounceAsk(QStringLiteral("Do you really want to trackbounce to this file?"),
                       QStringLiteral("The selected file already exists"), int(mrNo)) != mrYes)
        return;
    bool done = false;
    try {
        // Exceptions are caught here because this runs inside a Qt signal handler, which they must
        // not leave. The guards in RunBounce have already run by the time the box appears.
        done = RunBounce(fileName);
    } catch (...) {
        ErrorBox(QStringLiteral("Trackbouncing failed: ") + ExceptionText(std::current_exception()));
        done = false;
    }
    if (done) accept();
}

// Prepares the transport and mixer, opens the target, copies block by block and refreshes the wave
// editor. Answers false after an error, but true after a cancel by ESC, since the part written so
// far is kept as a result.
bool TForm_TrackbounceToWave_Dialog::RunBounce(const QString& FileName) {
    TGlobalMediaManager* manager = GlobalMediaManager;
    TWaveMixer* mixer = trackbounceMixer();
    if (!manager || !mixer || !FControl) {
        ErrorBox(QStringLiteral("Could not open destination wave-file"));
        return false;
    }
    const int64_t areaStart = FControl->AreaStart();
    const int64_t areaStop = FControl->AreaStop();

    FBouncing = true;
    for (QWidget* w : {static_cast<QWidget*>(GroupBox1), static_cast<QWidget*>(GroupBox2),
                       static_cast<QWidget*>(GroupBox6), static_cast<QWidget*>(Button_OK),
                       static_cast<QWidget*>(Button_CANCEL), static_cast<QWidget*>(CheckBox_CloseFileAfterwards)})
        w->setEnabled(false);
    // Guards run in reverse order of their creation: offline mixing ends first, then mixer and
    // transport are restored, and the controls come back last. New guards have to be placed with
    // this order in mind.
    const auto unlock = qScopeGuard([this] {
        FBouncing = false;
        for (QWidget* w : {static_cast<QWidget*>(GroupBox1), static_cast<QWidget*>(GroupBox2),
                           static_cast<QWidget*>(GroupBox6), static_cast<QWidget*>(Button_OK),
                           static_cast<QWidget*>(Button_CANCEL), static_cast<QWidget*>(CheckBox_CloseFileAfterwards)})
            w->setEnabled(true);
    });

    // The transport makes room; what it and the mixer had comes back on
    // every way out.
    manager->SetStatus(msPaused);
    // The position is read before the jump to the area's start, since the restore guard returns to
    // it.
    const int64_t playPosition = manager->PlayPosition();
    manager->SetPlayPosition(areaStart);
    manager->SetIsOnline_SoundSystem(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const bool lastBit = mixer->EncodeToLastBitEnabled();
    const bool peakData = mixer->EnablePeakData();
    std::array<int, TWaveMixer::AddressCount> routing{};
    // The routing is saved for every address, because later all of them are pointed at player 0.
    for (int a = 0; a < TWaveMixer::AddressCount; ++a) routing[size_t(a)] = mixer->WavePlayerNrForAddress(a);
    mixer->SetEncodeToLastBitEnabled(CheckBox_EnableLastBitEncoding->isChecked());
    mixer->SetEnablePeakData(false);
    // The guard captures this by reference and sees its value at the exit, so it hides the
    // progress window only if it was shown and not yet hidden.
    bool progressShown = false;
    const auto restore = qScopeGuard([&] {
        if (progressShown && GlobalProgressDialog) GlobalProgressDialog->Hide(false);
        for (int a = 0; a < TWaveMixer::AddressCount; ++a) mixer->SetWavePlayerNrForAddress(a, routing[size_t(a)]);
        manager->SetIsOnline_SoundSystem(true);
        mixer->SetEnablePeakData(peakData);
        mixer->SetEncodeToLastBitEnabled(lastBit);
        // A jump stops the transport until its idle pass resumes; the
        // bounce leaves it paused at once.
        manager->SetPlayPosition(playPosition);
        if (manager->Status() != msPaused) manager->SetStatus(msPaused);
    });

    // The destination, opened (or created) as a document of the wave editor.
    const int rate = mixer->SampleRate();
    QString reported = FileName;
    TWaveDatei* doc = GlobalWaveDateiManager ? GlobalWaveDateiManager->Get_WaveDatei(reported, 2, rate, true) : nullptr;
    // Only the requested file is ever changed: a document found under
    // another name (or none) ends the bounce before anything is deleted.
    if (!doc || !trackbounceSameFile(doc->WaveDateiName(), FileName)) {
        ErrorBox(QStringLiteral("Could not open destination wave-file"));
        return false;
    }
    WaveFileDialog->FileName = doc->WaveDateiName();
    Edit_WaveFile->setText(doc->WaveDateiName());
    // The mixer's samples are written without resampling, so a file with another rate would play
    // at the wrong speed.
    const bool fits = doc->IsStereo() && int(doc->SampleRate()) == rate;

    int64_t current = 0;
    if (RadioButton_OverwriteWaveData->isChecked() || RadioButton_AppendToWaveFile->isChecked()) {
        if (!fits) {
            ErrorBox(QStringLiteral("Could not open destination wave-file"));
            return false;
        }
        // Append begins behind the last sample. Overwrite maps project time directly to file time:
        // at 48000 Hz an area starting at 2 seconds writes from sample 96000, so sample 0 of the
        // file stands for project position 0.
        current =
            RadioButton_AppendToWaveFile->isChecked() ? doc->WaveDateiSamples() : mixer->PositionToSample(areaStart, 0);
    } else {
        // A file of another format is made anew as 16-bit stereo at the
        // mixer's rate; its old frames would not fit what is written.
        if (!fits &&
            (!doc->CreateWaveDatei(FileName, 2, rate, true) || !doc->IsStereo() || int(doc->SampleRate()) != rate)) {
            ErrorBox(QStringLiteral("Could not open destination wave-file"));
            return false;
        }
        // A refused deletion is an error only if samples are left; a file that was already empty
        // has nothing to delete. In this method current stays 0, so writing starts at the
        // beginning.
        if (!doc->DeleteSamples(0, doc->WaveDateiSamples()) && doc->WaveDateiSamples() > 0) {
            ErrorBox(QStringLiteral("Could not write samples to file"));
            return false;
        }
    }

    // At least 1, so that the progress range is not empty for an area shorter than a millisecond.
    const int64_t maxMS = std::max<int64_t>(1, TGlobalMediaManager::PositionToMS(areaStop - areaStart));
    if (GlobalProgressDialog) {
        GlobalProgressDialog->SetMaxProgress(maxMS);
        GlobalProgressDialog->SetProgress(0);
        GlobalProgressDialog->SetTitel(QStringLiteral("Trackbouncing..."));
        GlobalProgressDialog->SetText1(QStringLiteral("to file [") + doc->WaveDateiName() + QLatin1Char(']'));
        GlobalProgressDialog->SetText2(QString());
        GlobalProgressDialog->Show();
        progressShown = true;
    }
    // The output players keep out of the mixer while it bounces: they fill
    // player 0's block too, on their own thread.
    mixer->SetOfflineMixing(true);
    // Created after the restore guard and therefore run before it: offline mode is already off
    // when the routing and the sound system return.
    const auto online = qScopeGuard([mixer] { mixer->SetOfflineMixing(false); });
    // The mixer gets its own start position here; the transport was moved separately above.
    mixer->SetPlayPosition(areaStart);
    for (int a = 0; a < TWaveMixer::AddressCount; ++a) mixer->SetWavePlayerNrForAddress(a, 0);

    const FAudioWaveFormatExtensible format = mixer->WaveFormatEx();
    // A block align of 0 would make the buffer empty; the conversion later refuses such a format
    // anyway.
    const int align = std::max<int>(1, format.Format.nBlockAlign);
    // The area's length in frames at the mixer's rate. For an area without length the loop below
    // is not entered.
    const int64_t totalFrames = mixer->PositionToSample(areaStop - areaStart, 0);
    std::vector<uint8_t> block(size_t(cTrackbounceBlockFrames) * size_t(align));
    std::vector<int16_t> frames;
    // done counts frames from the start of the area and current is the write position in the file.
    // They differ by a constant offset, which is 0 for a new file.
    int64_t done = 0;
    bool failed = false;
    bool firstBlock = true;
    // A key pressed before the bounce does not cancel it.
    ComponentGetAsyncKeyState(VK_ESCAPE);
    trackbounceLog(QStringLiteral("Trackbouncing to [") + doc->WaveDateiName() + QStringLiteral("] from sample ") +
                   QString::number(current) + QStringLiteral(", ") + mixer->GetCurrentOutputFormatDescription());
    while (done < totalFrames) {
        // The last block is shorter: 60000 frames are mixed as 25000, 25000 and 10000. The size
        // passed to the mixer is in bytes, hence count times align.
        const int count = int(std::min<int64_t>(totalFrames - done, cTrackbounceBlockFrames));
        // Starts at 0 for each block, so a size from the block before cannot be mistaken for fresh
        // data.
        int newFrames = 0;
        for (int attempt = 0; attempt < cTrackbounceFillAttempts; ++attempt) {
            // A fill moves the mixer on even when it fails: the next attempt
            // mixes the same span again.
            const bool reseat = attempt > 0;
            // The position is worked out anew from done, not by stepping back, so repeated
            // attempts add up no error. With done at 50000 every retry starts at the area's start
            // plus the length of 50000 frames.
            if (reseat) mixer->SetPlayPosition(areaStart + mixer->SampleToPosition(done, 0));
            // The success flag is cleared before each fill, so that the test below speaks of this
            // attempt alone. The mix position is reset only for the first block and for retries;
            // otherwise the mixer runs on without a seam.
            mixer->ResetFillWaveDataSuccessfull(0);
            // An attempt that gave up before sizing the block keeps the size
            // an earlier one found.
            if (const int sized = mixer
                                      ->FillWaveDataBlock({.Data = block.data(),
                                                           .Size = count * align,
                                                           .StartFactor = 1.0f,
                                                           .ResetMixPosition = firstBlock || reseat,
                                                           .LongTimeAvailable = true})
                                      .Frames;
                sized > 0)
                newFrames = sized;
            // Cleared even when the fill failed, since a retry asks for the reset through reseat.
            firstBlock = false;
            // Success ends the attempts. If all eleven fail, the loop simply runs out and the last
            // size found is used, so a wave that never gets ready does not stop the whole bounce.
            if (mixer->FillWaveDataSuccessfull(0)) break;
            trackbounceLog(QStringLiteral("Mixer block at ") +
                           trackbouncePositionText(areaStart + mixer->SampleToPosition(done, 0)) +
                           QStringLiteral(" not ready (") + QString::number(attempt + 1) + QLatin1Char(')'));
        }
        const int64_t converted =
            newFrames > 0 ? TrackbounceFramesTo16BitStereo(format, block.data(), newFrames, frames) : 0;
        // Without frames done would not grow and the loop would never end, so this counts as a
        // failure. It covers both a mixer that gave nothing and a format the conversion refused.
        if (converted <= 0) {
            ErrorBox(QStringLiteral("Trackbouncing was aborted"));
            failed = true;
            break;
        }
        // One frame is two 16-bit samples, so the byte count is four times the frames: 25000
        // frames are 100000 bytes.
        const int64_t written = doc->WriteSamples(current, converted, frames.data(), converted * 4);
        // A short write ends the bounce before the counters move on.
        if (written < converted) {
            ErrorBox(QStringLiteral("Could not write samples to file"));
            failed = true;
            break;
        }
        // Both counters advance by what was really converted, which may be less than count; the
        // next block asks for the rest.
        current += converted;
        done += converted;
        if (GlobalProgressDialog) {
            const int64_t progress = TGlobalMediaManager::PositionToMS(mixer->SampleToPosition(done, 0));
            // Conversions between frames, positions and milliseconds can round, so the value is
            // held at the maximum.
            GlobalProgressDialog->SetProgress(std::min(progress, maxMS));
            GlobalProgressDialog->SetText2(QStringLiteral("Mix-position [") +
                                           MSToTimeStr(GlobalProgressDialog->Progress()) + QStringLiteral(" / ") +
                                           MSToTimeStr(maxMS));
        }
        GlobalRedrawWindows(false);
        // Keys reach the key state only through the event queue; the
        // dialog refuses to close meanwhile and its controls are off.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Tested before ESC, so a key pressed during the last block does not raise a question
        // about a bounce that is already complete.
        if (done >= totalFrames) break;
        // Where no box can be shown the answer is Yes, so ESC alone cancels. A No lets the loop
        // continue with the next block, and nothing is lost because the mixer is only asked again
        // after the answer.
        if (ComponentGetAsyncKeyState(VK_ESCAPE) != 0 &&
            trackbounceAsk(QStringLiteral("Do you want to cancel the trackbouncing?"), QStringLiteral("ESC pressed"),
                           int(mrYes)) == mrYes) {
            // What was written stays.
            trackbounceLog(QStringLiteral("Trackbouncing cancelled by ESC after ") + QString::number(done) +
                           QStringLiteral(" frames"));
            // Leaves the loop with failed still false, so the steps below run as after a complete
            // bounce.
            break;
        }
    }

    if (progressShown && GlobalProgressDialog) {
        GlobalProgressDialog->Hide(false);
        // Cleared so that the restore guard does not hide the window a second time.
        progressShown = false;
    }
    if (TCustomProjektSettingsClass* settings = FControl->ProjektSettings()) settings->Activate(false);
    // The document is reopened and the view refreshed even after a failure, because earlier blocks
    // may already be in the file.
    doc->ReOpenFiles();
    doc->OpenTempGrafikFiles(true);
    // WaveEditor is an optional callback, and the editor it returns may have no view assigned;
    // each step is tested before the next.
    TForm_WaveEditor* editor = WaveEditor ? WaveEditor() : nullptr;
    if (TWaveEditControl* view = editor ? editor->AssignedWaveEditControl() : nullptr) {
        // The view ends at left position 0 with the full new length as its range. If it shows no
        // document, the range stays 0.
        view->SetSampleBereich(0);
        view->SetSamplePos_links(1);
        view->SetSamplePos_links(0);
        if (TWaveDatei* shown = view->WaveDatei()) view->SetSampleBereich(shown->WaveDateiSamples());
    }
    // The failure was already reported in the loop, so here only the result is passed on.
    if (failed) return false;
    trackbounceLog(QStringLiteral("Trackbouncing done: ") + QString::number(done) + QStringLiteral(" frames to [") +
                   doc->WaveDateiName() + QLatin1Char(']'));
    // The dialog closes at once: the status line says that the file is done.
    CallIfSet(MainWindowServices().SetTempHint,
              QStringLiteral("WAVE export finished: ") + QDir::toNativeSeparators(doc->WaveDateiName()));
    // Closing the sheet comes last, since the log and the status line above still read the
    // document's name. Without an editor the wish to close is skipped.
    if (CheckBox_CloseFileAfterwards->isChecked() && editor) editor->Sheet_Close(doc->WaveDateiName());
    return true;
}

// ---------------------------------------------------------------------------
// The dialog object
// ---------------------------------------------------------------------------

TTrackbounceToWaveDialog::TTrackbounceToWaveDialog() {
    // The default name under the configuration folder also serves as a mark for "no file chosen
    // yet": Execute compares with exactly this string, so both places have to stay the same.
    TrackbounceFile = GlobalIni_ReadString(cTrackbounceSection, QStringLiteral("FileName"),
                                           Path_Configuration + QStringLiteral("unnamed.wav"));
    MergeDataMethod = GlobalIni_ReadInteger(cTrackbounceSection, QStringLiteral("MergeDataMethod"), 0);
    EnableLastBitEncoding = GlobalIni_ReadBool(cTrackbounceSection, QStringLiteral("EnableLastBitEncoding"), false);
    CloseWaveFileAfterwards = GlobalIni_ReadBool(cTrackbounceSection, QStringLiteral("CloseWaveFileAfterwards"), false);
}

TTrackbounceToWaveDialog::~TTrackbounceToWaveDialog() {
    // The choices are written when the object is destroyed, not after each run, so they reach the
    // ini file only if the object is properly deleted.
    GlobalIni_WriteString(cTrackbounceSection, QStringLiteral("FileName"), TrackbounceFile);
    GlobalIni_WriteInteger(cTrackbounceSection, QStringLiteral("MergeDataMethod"), MergeDataMethod);
    GlobalIni_WriteBool(cTrackbounceSection, QStringLiteral("EnableLastBitEncoding"), EnableLastBitEncoding);
    GlobalIni_WriteBool(cTrackbounceSection, QStringLiteral("CloseWaveFileAfterwards"), CloseWaveFileAfterwards);
}

// Answers true only if the form was accepted. It works only for the control the media manager
// currently holds, with a loaded project, a stopped transport and no other exclusive command
// running; otherwise it returns false without a message.
bool TTrackbounceToWaveDialog::Execute(TMehrSpurControl* Control) {
    TGlobalMediaManager* manager = GlobalMediaManager;
    if (!manager || manager->Status() != msStopped || !Control || !Control->MehrSpurProjektPtr() ||
        manager->MehrSpurControl() != static_cast<IMehrSpurControl*>(Control) ||
        ExclusiveCommandAccessCounter_IsActive())
        return false;
    // An empty area is the whole project.
    if (Control->AreaStart() == Control->AreaStop()) {
        // This changes the control's area itself, before the form reads it for its labels. The new
        // area remains even if the user cancels.
        Control->SetAreaStart(0);
        Control->SetAreaStop(Control->MehrSpurProjektPtr()->ProjektLength());
    }
    // Before a file was ever chosen the bounce goes beside the project, under
    // its name.
    if (TrackbounceFile.isEmpty() || TrackbounceFile == Path_Configuration + QStringLiteral("unnamed.wav")) {
        // completeBaseName drops only the last suffix: a project /work/song.v2.prj suggests
        // /work/song.v2.wav. A project that was never saved has no file name and leaves the old
        // suggestion in place.
        const QFileInfo project(Control->MehrSpurProjektPtr()->ProjektDateiName());
        if (!project.fileName().isEmpty())
            TrackbounceFile =
                project.absolutePath() + QLatin1Char('/') + project.completeBaseName() + QStringLiteral(".wav");
    }
    TForm_TrackbounceToWave_Dialog form(Control, QApplication::activeWindow());
    form.WaveEditor = WaveEditor;
    // The file is examined before the stored method is applied, because this call sets which
    // methods are enabled and may itself change the checked one.
    form.SetWaveFileName(TrackbounceFile);
    // The stored numbers do not follow the order of the buttons in the window: 1 is Append and 2
    // is Overwrite. They stand in users' ini files, so their meaning has to stay; any other value
    // selects Create.
    switch (MergeDataMethod) {
        case 1:
            form.SetMethod(form.RadioButton_AppendToWaveFile);
            break;
        case 2:
            form.SetMethod(form.RadioButton_OverwriteWaveData);
            break;
        default:
            form.SetMethod(form.RadioButton_CreateNewFile);
            break;
    }
    // The stored method may name one the file does not allow.
    form.ApplyMethodFallback();
    form.CheckBox_EnableLastBitEncoding->setChecked(EnableLastBitEncoding);
    form.CheckBox_CloseFileAfterwards->setChecked(CloseWaveFileAfterwards);
    // After a cancel the stored method and checkbox choices stay as they were.
    if (form.exec() != QDialog::Accepted) return false;
    // SetMethod keeps one button checked, so one of these three tests applies. The numbers must
    // match the switch above.
    if (form.RadioButton_CreateNewFile->isChecked()) MergeDataMethod = 0;
    if (form.RadioButton_AppendToWaveFile->isChecked()) MergeDataMethod = 1;
    if (form.RadioButton_OverwriteWaveData->isChecked()) MergeDataMethod = 2;
    // Takes the name RunBounce stored from the opened document, so the next call offers the file
    // that was really written.
    TrackbounceFile = form.WaveFileName();
    EnableLastBitEncoding = form.CheckBox_EnableLastBitEncoding->isChecked();
    CloseWaveFileAfterwards = form.CheckBox_CloseFileAfterwards->isChecked();
    return true;
}
