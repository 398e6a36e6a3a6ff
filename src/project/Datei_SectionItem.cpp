#include "project/Datei_SectionItem.h"

#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <charconv>
#include <cmath>
#include <exception>

std::atomic<int32_t> GlobalFileAccessCounter{0};

namespace {

TSectionItemDateiServices& Services() {
    static TSectionItemDateiServices services;
    return services;
}

const QString kGlobalSource = QStringLiteral("Global");
const QString kFileSettingsSection = QStringLiteral("ZEL-FileSettings");
const QString kWideStringItem = QStringLiteral("Is-WideStringFile");

constexpr char16_t kCR = 13;
constexpr char16_t kLF = 10;
// Line breaks inside values: the escape character 12 followed by one of these.
constexpr char16_t kEsc = 12;
constexpr char16_t kEscCRLF = 11;
constexpr char16_t kEscCR = 14;
constexpr char16_t kEscLF = 15;

bool HasLineBreak(const QString& Value) { return Value.contains(QChar(kCR)) || Value.contains(QChar(kLF)); }

QString EncodeText(const QString& Value) {
    QString out;
    out.reserve(Value.size() + 8);
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const char16_t c = Value[i].unicode();
        if (c == kCR && i + 1 < Value.size() && Value[i + 1].unicode() == kLF) {
            out += QChar(kEsc), out += QChar(kEscCRLF), ++i;
        } else if (c == kCR) {
            out += QChar(kEsc), out += QChar(kEscCR);
        } else if (c == kLF) {
            out += QChar(kEsc), out += QChar(kEscLF);
        } else if (c == kEsc) {
            out += QChar(kEsc), out += QChar(kEsc);
        } else {
            out += QChar(c);
        }
    }
    return out;
}

QString DecodeText(const QString& Value) {
    QString out;
    out.reserve(Value.size());
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const char16_t c = Value[i].unicode();
        const char16_t next = (i + 1 < Value.size()) ? Value[i + 1].unicode() : 0;
        if (c == kEsc && next == kEscCRLF) {
            out += QChar(kCR), out += QChar(kLF), ++i;
        } else if (c == kEsc && next == kEscCR) {
            out += QChar(kCR), ++i;
        } else if (c == kEsc && next == kEscLF) {
            out += QChar(kLF), ++i;
        } else if (c == kEsc && next == kEsc) {
            out += QChar(kEsc), ++i;
        } else {
            out += QChar(c);
        }
    }
    return out;
}

// Double in general format, 15 significant digits, "." as decimal separator,
// exponent written as "E", an optional "-" and its digits ("1E-5", "1E20").
QString FloatToText(double Value) {
    if (std::isnan(Value)) return QStringLiteral("NAN");
    if (std::isinf(Value)) return Value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::general, 15);
    std::string text(buf, res.ptr);
    const auto e = text.find('e');
    if (e != std::string::npos) text = text.substr(0, e) + "E" + std::to_string(std::stoi(text.substr(e + 1)));
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

bool ParseFloat(QString Text, QChar DecimalSeparator, double& Value) {
    Text = Text.trimmed();
    if (Text.startsWith(QLatin1Char('+'))) Text.remove(0, 1);
    if (DecimalSeparator != QLatin1Char('.')) {
        if (Text.contains(QLatin1Char('.'))) return false;
        Text.replace(DecimalSeparator, QLatin1Char('.'));
    }
    const QByteArray latin = Text.toLatin1();
    if (latin.isEmpty()) return false;
    const char* end = latin.constData() + latin.size();
    const auto res = std::from_chars(latin.constData(), end, Value);
    return res.ec == std::errc() && res.ptr == end;
}

void AppendDigits3(QString& Out, int Value) { Out += QString::asprintf("%03d", Value); }

}  // namespace

void SetSectionItemDateiServices(const TSectionItemDateiServices& Services_) { Services() = Services_; }

// ---------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------

TSectionItemDatei::TSectionItemDatei() = default;

TSectionItemDatei::~TSectionItemDatei() { ResetMode(); }

void TSectionItemDatei::SetDateiName(const QString& Value) {
    if (FMode != pdmIdle) return;
    if (Value.compare(FDateiName, Qt::CaseInsensitive) == 0) return;
    FDateiName = Value;
    SavingDateiName = Value + QStringLiteral("_Backup_Actual");
}

bool TSectionItemDatei::SetMode(TSectionItemDateiMode Value) {
    if (Value == FMode) return true;
    if (Services().ClearFileNotFoundCanceledAll) Services().ClearFileNotFoundCanceledAll();
    switch (Value) {
        case pdmReading:
            return PrepareReading();
        case pdmWriting:
            return PrepareWriting();
        default:
            return ResetMode();
    }
}

bool TSectionItemDatei::OpenStream(const QString& FileName, uint16_t AMode) {
    FileStream = std::make_unique<TQMXStringFileStream>(FileName, AMode, FBuffered, true);
    if (FileStream->IsOpen()) return true;
    FileStream.reset();
    return false;
}

bool TSectionItemDatei::PrepareReading() {
    if (FMode == pdmReading) return true;
    if (!QFileInfo(FDateiName).isFile()) {
        FMode = pdmIdle;
        if (OnIsNewFile) OnIsNewFile(this);
        ResetMode();
        return false;
    }
    try {
        ResetMode();
        if (!OpenStream(FDateiName, fmOpenReadWrite)) {
            ResetMode();
            return false;
        }
        FMode = pdmReading;
        FWideStringMode = true;
        if (!ReadBoolean(kFileSettingsSection, kWideStringItem, false, 10, 330)) {
            FileStream.reset();
            ResetMode();
            if (!OpenStream(FDateiName, fmOpenReadWrite)) {
                ResetMode();
                return false;
            }
            FWideStringMode = false;
        }
        FMode = pdmReading;
        FileStream->SetPosition(0);
        return true;
    } catch (const std::exception& e) {
        FileStream.reset();
        GlobalApplicationHintText(
            QStringLiteral("TSectionItemDatei.PrepareReading exception: ") + QString::fromLocal8Bit(e.what()), true,
            kGlobalSource);
        ResetMode();
        return false;
    }
}

bool TSectionItemDatei::PrepareWriting() {
    if (FMode == pdmWriting) return true;
    ResetMode();
    Version_Merker = 6.00;
    FWriteFailed = false;
    if (!OpenStream(SavingDateiName, fmCreate)) {
        ResetMode();
        return false;
    }
    FMode = pdmWriting;
    FWideStringMode = true;
    WriteBoolean(kFileSettingsSection, kWideStringItem, true);
    return true;
}

bool TSectionItemDatei::ResetMode() {
    if (Services().ClearFileNotFoundCanceledAll) Services().ClearFileNotFoundCanceledAll();
    ShowProgressBar_Mode = false;
    if (ProgressDialog_Showing) {
        if (Services().ProgressWindow) Services().ProgressWindow->Hide(false);
        ProgressDialog_Showing = false;
    }
    MaxSectionFilePosition = 0;
    ActualSectionFilePosition = 0;
    ActualSection.clear();
    SectionList.clear();
    ActualItems.clear();
    ActualContents.clear();
    FileStream.reset();
    const bool ok = (FMode == pdmWriting) ? CommitWriting() : true;
    FMode = pdmIdle;
    return ok;
}

// Copies the finished temporary file over the target. The target is replaced
// in one step (written beside it, then renamed), so a failed copy leaves the
// old file; a writer whose stream failed never touches the target.
bool TSectionItemDatei::CommitWriting() {
    QString error;
    if (FWriteFailed) {
        error = QStringLiteral("writing the temporary file failed");
    } else if (QFileInfo::exists(SavingDateiName)) {
        QFile source(SavingDateiName);
        QSaveFile target(FDateiName);
        if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly)) {
            error = source.isOpen() ? target.errorString() : source.errorString();
        } else {
            while (!source.atEnd() && error.isEmpty()) {
                const QByteArray block = source.read(1 << 20);
                if (block.isEmpty() && source.error() != QFileDevice::NoError)
                    error = source.errorString();
                else if (target.write(block) != block.size())
                    error = target.errorString();
            }
            if (error.isEmpty() && !target.commit()) error = target.errorString();
        }
    } else {
        return true;
    }
    if (error.isEmpty()) return true;
    GlobalApplicationHintText(QStringLiteral("TSectionItemDatei: saving ") + FDateiName + QStringLiteral(" failed (") +
                                  error + QStringLiteral("); the file was kept, ") + SavingDateiName +
                                  QStringLiteral(" holds the new data"),
                              true, kGlobalSource);
    StorageMessageBoxOK(QStringLiteral("Saving failed for: \r\n") + SavingDateiName, QStringLiteral("Program error"),
                        20000);
    return false;
}

bool TSectionItemDatei::IsReadOnly() {
    if (FileStream) return FileStream->IsReadOnly();
    const TFileAccessCount counting;
    bool result = false;
    try {
        if (QFileInfo::exists(FDateiName)) {
            TQMXFileStream probe(FDateiName, fmOpenReadWrite, FBuffered, true);
            result = probe.IsReadOnly();
        }
    } catch (...) {
        result = true;
    }
    return result;
}

// ---------------------------------------------------------------------------
// Lines, sections and items
// ---------------------------------------------------------------------------

QString TSectionItemDatei::ReadOneLine(uint32_t LineLengthLimit) {
    return FWideStringMode ? FileStream->ReadLineW(LineLengthLimit) : FileStream->ReadLine(LineLengthLimit);
}

bool TSectionItemDatei::WriteOneLine(const QString& Line) {
    if (!FileStream || !FileStream->WriteLineW(Line)) {
        FWriteFailed = true;
        return false;
    }
    return true;
}

void TSectionItemDatei::ShowProgress(const QString& Text) {
    if (!ShowProgressBar_Mode) return;
    if (ApplicationIsShuttingDown.load()) return;
    TSectionItemProgressWindow* window = Services().ProgressWindow;
    if (!window) return;
    const QString name = QFileInfo(FDateiName).fileName();
    if (FMode == pdmReading) {
        window->SetTitel(QStringLiteral("Loading: ") + name);
        window->SetMaxProgress(FileStream->Size());
        window->SetProgress(ActualSectionFilePosition);
    } else {
        window->SetTitel(QStringLiteral("Saving: ") + name);
    }
    window->SetText2(QStringLiteral("Press ESC to stop"));
    window->SetText1(Text);
    if (!ProgressDialog_Showing) {
        window->Show();
        ProgressDialog_Showing = true;
    }
}

void TSectionItemDatei::LoadActualItems() {
    ActualItems.clear();
    ActualContents.clear();
    FileStream->SetPosition(ActualSectionFilePosition);
    for (;;) {
        const int64_t before = FileStream->Position();
        if (before >= FileStream->Size()) break;
        const QString line = ReadOneLine(SectionItemNoLimit);
        if (FileStream->Position() == before || line.startsWith(QLatin1Char('['))) break;
        if (line.isEmpty()) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? line : line.left(eq);
        ActualContents.append(eq < 0 ? line : line.mid(eq + 1));
        if (!ActualItems.contains(name)) ActualItems.insert(name, int(ActualContents.size() - 1));
    }
}

bool TSectionItemDatei::ScanForSection(const QString& Section, uint32_t LinesLimit, uint32_t LineLengthLimit) {
    FileStream->SetPosition(MaxSectionFilePosition);
    FSearchRangeLines = 0;
    while (FileStream->Position() < FileStream->Size() && FSearchRangeLines < LinesLimit) {
        const int64_t before = FileStream->Position();
        const QString line = ReadOneLine(LineLengthLimit);
        const int64_t behind = FileStream->Position();
        if (behind == before) break;  // only a stray odd byte is left
        if (line.startsWith(QLatin1Char('['))) {
            if (behind > MaxSectionFilePosition) MaxSectionFilePosition = behind;
            const QString name = line.mid(1, line.size() - 2);
            if (SameTextNoCase(name, Section)) {
                ShowProgress(QStringLiteral("Reading section[") + Section + QStringLiteral("]..."));
                ActualSection = Section;
                ActualSectionFilePosition = behind;
                LoadActualItems();
                return true;
            }
            ShowProgress(QStringLiteral("Searching section[") + Section + QStringLiteral("]... (Adding[") + name +
                         QStringLiteral("] to cache)"));
            if (!SectionList.contains(name)) SectionList.insert(name, behind);
        }
        ++FSearchRangeLines;
    }
    MaxSectionFilePosition = FileStream->Size();
    return false;
}

bool TSectionItemDatei::FindSection(const QString& Section, uint32_t SearchRangeLinesLimit,
                                    uint32_t SearchRangeLineLengthLimit) {
    if (FMode == pdmIdle) return false;
    if (Section == ActualSection || SameTextNoCase(Section, ActualSection)) return true;
    if (FMode == pdmWriting) {
        SectionList.clear();
        WriteOneLine(QStringLiteral("[") + Section + QStringLiteral("]"));
        SectionList.insert(Section, FileStream ? FileStream->Position() : 0);
        ActualSection = Section;
        ShowProgress(QStringLiteral("Writing Section[") + Section + QStringLiteral("]"));
        return false;
    }
    const auto cached = SectionList.find(Section);
    if (cached != SectionList.end()) {
        ShowProgress(QStringLiteral("Reading cached section[") + Section + QStringLiteral("]..."));
        ActualSection = Section;
        ActualSectionFilePosition = cached.value();
        SectionList.erase(cached);
        LoadActualItems();
        return true;
    }
    return ScanForSection(Section, SearchRangeLinesLimit, SearchRangeLineLengthLimit);
}

bool TSectionItemDatei::FindItemValue(const QString& Section, const QString& Item, QString& Value,
                                      uint32_t SearchRangeLinesLimit, uint32_t SearchRangeLineLengthLimit) {
    if (FMode != pdmReading || !FindSection(Section, SearchRangeLinesLimit, SearchRangeLineLengthLimit)) return false;
    const auto it = ActualItems.constFind(Item);
    if (it == ActualItems.constEnd()) return false;
    Value = ActualContents.at(it.value());
    return true;
}

bool TSectionItemDatei::WriteItemLine(const QString& Section, const QString& Item, const QString& Value) {
    if (FMode != pdmWriting) return false;
    FindSection(Section);
    return WriteOneLine(Item + QLatin1Char('=') + (HasLineBreak(Value) ? EncodeText(Value) : Value));
}

// ---------------------------------------------------------------------------
// Typed values
// ---------------------------------------------------------------------------

bool TSectionItemDatei::ReadBoolean(const QString& Section, const QString& Item, bool Default,
                                    uint32_t SearchRangeLinesLimit, uint32_t SearchRangeLineLengthLimit) {
    QString value;
    if (!FindItemValue(Section, Item, value, SearchRangeLinesLimit, SearchRangeLineLengthLimit)) return Default;
    return value != QLatin1String("0");
}

void TSectionItemDatei::WriteBoolean(const QString& Section, const QString& Item, bool Value) {
    WriteItemLine(Section, Item, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TSectionItemDatei::WriteBoolean(const QString& Section, const QString& Item, bool Value, bool CompValue) {
    if (Value != CompValue) WriteBoolean(Section, Item, Value);
}

int64_t TSectionItemDatei::ReadInteger(const QString& Section, const QString& Item, int64_t Default) {
    QString value;
    if (!FindItemValue(Section, Item, value)) return Default;
    bool ok = false;
    const qlonglong result = value.toLongLong(&ok);
    return ok ? result : Default;
}

void TSectionItemDatei::WriteInteger(const QString& Section, const QString& Item, int64_t Value) {
    WriteItemLine(Section, Item, QString::number(Value));
}

void TSectionItemDatei::WriteInteger(const QString& Section, const QString& Item, int64_t Value, int64_t CompValue) {
    if (Value != CompValue) WriteInteger(Section, Item, Value);
}

double TSectionItemDatei::ReadFloat(const QString& Section, const QString& Item, double Default) {
    QString value;
    if (!FindItemValue(Section, Item, value)) return Default;
    double result = 0;
    if (ParseFloat(value, QLatin1Char('.'), result) || ParseFloat(value, QLatin1Char(','), result)) return result;
    return Default;
}

void TSectionItemDatei::WriteFloat(const QString& Section, const QString& Item, double Value) {
    WriteItemLine(Section, Item, FloatToText(Value));
}

void TSectionItemDatei::WriteFloat(const QString& Section, const QString& Item, double Value, double CompValue) {
    if (std::isnan(Value) || std::isnan(CompValue) || Value != CompValue) WriteFloat(Section, Item, Value);
}

QString TSectionItemDatei::ReadString(const QString& Section, const QString& Item, const QString& Default) {
    QString value;
    return FindItemValue(Section, Item, value) ? value : Default;
}

void TSectionItemDatei::WriteString(const QString& Section, const QString& Item, const QString& Value) {
    WriteItemLine(Section, Item, Value);
}

void TSectionItemDatei::WriteString(const QString& Section, const QString& Item, const QString& Value,
                                    const QString& CompValue) {
    if (!SameTextNoCase(Value, CompValue)) WriteString(Section, Item, Value);
}

QString TSectionItemDatei::ReadText(const QString& Section, const QString& Item, const QString& Default) {
    QString value;
    return FindItemValue(Section, Item, value) ? DecodeText(value) : Default;
}

void TSectionItemDatei::WriteText(const QString& Section, const QString& Item, const QString& Value) {
    WriteItemLine(Section, Item, EncodeText(Value));
}

QRect TSectionItemDatei::ReadTRect(const QString& Section, const QString& Item, const QRect& Default) {
    QString value;
    if (!FindItemValue(Section, Item, value)) return Default;
    const QStringList fields = value.split(QLatin1Char(';'));
    int32_t v[4];
    for (int i = 0; i < 4; ++i) {
        const QString field = i < fields.size() ? fields.at(i) : QString();
        bool ok = false;
        v[i] = field.toInt(&ok);
        if (!ok) throw EConvertError(("'" + field + "' is not a valid integer value").toStdString());
    }
    // Right and bottom lie just outside the rectangle.
    return QRect(QPoint(v[0], v[1]), QPoint(int32_t(int64_t(v[2]) - 1), int32_t(int64_t(v[3]) - 1)));
}

void TSectionItemDatei::WriteTRect(const QString& Section, const QString& Item, const QRect& Value) {
    const int32_t right = int32_t(int64_t(Value.right()) + 1);
    const int32_t bottom = int32_t(int64_t(Value.bottom()) + 1);
    WriteItemLine(Section, Item,
                  QString::number(Value.left()) + QLatin1Char(';') + QString::number(Value.top()) + QLatin1Char(';') +
                      QString::number(right) + QLatin1Char(';') + QString::number(bottom) + QLatin1Char(';'));
}

int64_t TSectionItemDatei::ReadTFileTime(const QString& Section, const QString& Item, int64_t Default) {
    const uint64_t def = uint64_t(Default);
    const uint32_t low = uint32_t(ReadInteger(Section, Item + QLatin1Char('L'), int32_t(uint32_t(def))));
    const uint32_t high = uint32_t(ReadInteger(Section, Item + QLatin1Char('H'), int32_t(uint32_t(def >> 32))));
    return int64_t((uint64_t(high) << 32) | low);
}

void TSectionItemDatei::WriteTFileTime(const QString& Section, const QString& Item, int64_t Value) {
    const uint64_t v = uint64_t(Value);
    WriteInteger(Section, Item + QLatin1Char('L'), int32_t(uint32_t(v)));
    WriteInteger(Section, Item + QLatin1Char('H'), int32_t(uint32_t(v >> 32)));
}

namespace {
// The byte of digit group Index (three digits each) behind a header of
// HeaderLength characters; a group that is missing or no number gives 0.
uint8_t DigitGroup(const QString& Text, qsizetype HeaderLength, qsizetype Index) {
    bool ok = false;
    const int v = Text.mid(HeaderLength + Index * 3, 3).toInt(&ok);
    return ok ? uint8_t(v) : 0;
}

QString DigitGroups(const char* Data, qsizetype Count) {
    QString out;
    out.reserve(Count * 3);
    for (qsizetype i = 0; i < Count; ++i) AppendDigits3(out, uint8_t(Data[i]));
    return out;
}
}  // namespace

void TSectionItemDatei::ReadBuffer(const QString& Section, const QString& Item, void* Value, int Size) {
    QString value;
    if (!FindItemValue(Section, Item, value)) return;
    bool ok = false;
    if (value.left(3).toInt(&ok) != Size || !ok) return;
    auto* out = static_cast<uint8_t*>(Value);
    for (int i = 0; i < Size; ++i) out[i] = DigitGroup(value, 3, i);
}

void TSectionItemDatei::WriteBuffer(const QString& Section, const QString& Item, const void* Value, int Size) {
    QString text;
    AppendDigits3(text, Size);
    text += DigitGroups(static_cast<const char*>(Value), Size);
    WriteItemLine(Section, Item, text);
}

bool TSectionItemDatei::ReadByteArray(const QString& Section, const QString& Item, QByteArray& Value) {
    QString value;
    if (!FindItemValue(Section, Item, value)) return false;
    bool ok = false;
    int64_t index = value.left(3).toInt(&ok);
    if (!ok || index < 0) return false;
    // The highest index takes three digits, more for arrays of over 1000
    // bytes; a longer header counts only when the groups behind it fit exactly.
    qsizetype header = 3;
    for (qsizetype h = 4; h <= 10 && value.size() != header + (index + 1) * 3; ++h) {
        const int64_t longIndex = value.left(h).toLongLong(&ok);
        if (ok && longIndex >= 1000 && value.size() == h + (longIndex + 1) * 3) header = h, index = longIndex;
    }
    Value.resize(qsizetype(index + 1));
    for (qsizetype i = 0; i <= index; ++i) Value[i] = char(DigitGroup(value, header, i));
    return true;
}

void TSectionItemDatei::WriteByteArray(const QString& Section, const QString& Item, const QByteArray& Value) {
    QString text;
    AppendDigits3(text, int(Value.size() - 1));
    text += DigitGroups(Value.constData(), Value.size());
    WriteItemLine(Section, Item, text);
}

void TSectionItemDatei::ReadIntegerArray(const QString& Section, const QString& Item, std::vector<int32_t>& Value) {
    QString value;
    if (!FindItemValue(Section, Item, value)) return;
    const QStringList fields = value.split(QLatin1Char(';'));
    bool ok = false;
    const int index = fields.first().toInt(&ok);
    if (!ok || index < 0) return;
    // Every element is followed by ";", so a sound item has index + 1 fields
    // behind the first; a larger index comes from a damaged file.
    if (qsizetype(index) + 1 > fields.size() - 1) {
        GlobalApplicationHintText(QStringLiteral("TSectionItemDatei.ReadIntegerArray(") + Section +
                                      QStringLiteral(", ") + Item + QStringLiteral("): index ") +
                                      QString::number(index) + QStringLiteral(" exceeds the values stored"),
                                  true, kGlobalSource);
        return;
    }
    Value.assign(size_t(index) + 1, 0);
    for (int i = 0; i <= index; ++i) {
        bool fieldOk = false;
        const int32_t v = fields.at(i + 1).toInt(&fieldOk);
        Value[size_t(i)] = fieldOk ? v : 0;
    }
}

void TSectionItemDatei::WriteIntegerArray(const QString& Section, const QString& Item,
                                          const std::vector<int32_t>& Value) {
    QString text = QString::number(qsizetype(Value.size()) - 1) + QLatin1Char(';');
    for (int32_t v : Value) text += QString::number(v) + QLatin1Char(';');
    WriteItemLine(Section, Item, text);
}

void TSectionItemDatei::ReadFont(const QString& Section, TSectionItemFont& AFont) {
    AFont.Name = ReadString(Section, QStringLiteral("FontName"), AFont.Name);
    AFont.CharSet = ReadInteger(Section, QStringLiteral("FontCharSet"), AFont.CharSet);
    AFont.Color = ReadInteger(Section, QStringLiteral("FontColor"), AFont.Color);
    AFont.Height = ReadInteger(Section, QStringLiteral("FontHeight"), AFont.Height);
    AFont.Pitch = ReadInteger(Section, QStringLiteral("FontPitch"), AFont.Pitch);
    AFont.Size = ReadInteger(Section, QStringLiteral("FontSize"), AFont.Size);
    AFont.Bold = ReadBoolean(Section, QStringLiteral("FontStyleBold"), AFont.Bold);
    AFont.Italic = ReadBoolean(Section, QStringLiteral("FontStyleItalic"), AFont.Italic);
    AFont.Underline = ReadBoolean(Section, QStringLiteral("FontStyleUnderline"), AFont.Underline);
    AFont.StrikeOut = ReadBoolean(Section, QStringLiteral("FontStyleStrikeOut"), AFont.StrikeOut);
}

void TSectionItemDatei::WriteFont(const QString& Section, const TSectionItemFont& Value) {
    WriteString(Section, QStringLiteral("FontName"), Value.Name);
    WriteInteger(Section, QStringLiteral("FontCharSet"), Value.CharSet);
    WriteInteger(Section, QStringLiteral("FontColor"), Value.Color);
    WriteInteger(Section, QStringLiteral("FontHeight"), Value.Height);
    WriteInteger(Section, QStringLiteral("FontPitch"), Value.Pitch);
    WriteInteger(Section, QStringLiteral("FontSize"), Value.Size);
    WriteBoolean(Section, QStringLiteral("FontStyleBold"), Value.Bold);
    WriteBoolean(Section, QStringLiteral("FontStyleItalic"), Value.Italic);
    WriteBoolean(Section, QStringLiteral("FontStyleUnderline"), Value.Underline);
    WriteBoolean(Section, QStringLiteral("FontStyleStrikeOut"), Value.StrikeOut);
}
