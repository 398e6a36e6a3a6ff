/*
 * Keeps nine datasets of interactivity limits in one command and answers for them through the fade
 * command's value interface. GetValue has no parameter for the kind, so the caller first picks it
 * for its thread with SetCurrentDataSetType. Saving and loading walk the datasets in stored order,
 * while lookups by kind go through DataSetOfType. WebDescription joins the open limits of the
 * datasets into the text for web clients.
 */
#include "visual/Mirevo_InteractivityCommand.h"

#include "control/QMX_InteractivityManagementClasses.h"
#include "project/Datei_SectionItem.h"
#include "project/Datei_Stream.h"

namespace {

// The kind being evaluated on this thread (the datasets' values answer for it).
thread_local int tlInteractivityDataSetType = 0;

// The datasets in stored order, by their processing destination.
constexpr std::array<TQMX_InteractivityValueClassType, TMirevoInteractivitySettingsCommand::cDataSetCount>
    cInteractivityStoredOrder = {ivct_Object_RGB,     ivct_Object_A,        ivct_Object_Position,
                                 ivct_Object_Scaling, ivct_Object_Rotation, ivct_Mask_Position,
                                 ivct_Mask_Scaling,   ivct_Mask_Rotation,   ivct_Shader};

// Written with up to 15 significant digits, so the float's own rounding shows: 0.5 gives "0.5",
// but 0.1 gives "0.100000001490116".
QString interactivityNumber(float Value) { return QString::number(double(Value), 'g', 15); }

}  // namespace

TMirevoInteractivitySettingsCommand::TMirevoInteractivitySettingsCommand(TCustomCommandListmanager* AOwner)
    : TMirevoCustomFadeValuesCommand(AOwner, Class()) {
    // Every slot is filled here and none is emptied later, so the other methods use the datasets
    // without a null check.
    for (int i = 0; i < cDataSetCount; ++i) {
        const TQMX_InteractivityValueClassType type = cInteractivityStoredOrder[size_t(i)];
        FDataSets[size_t(i)] =
            std::make_unique<TQMX_InteractivityCommandSettingsDataset>(type, DefaultInteractivityValues(type));
    }
    // Constructing a command puts this thread's kind back to 0, so a kind chosen earlier has to be
    // set again before GetValue.
    tlInteractivityDataSetType = 0;
}

TMirevoInteractivitySettingsCommand::~TMirevoInteractivitySettingsCommand() = default;

TQMX_InteractivityCommandSettingsDataset* TMirevoInteractivitySettingsCommand::GetDataSet(int Index) const {
    return Index >= 0 && Index < cDataSetCount ? FDataSets[size_t(Index)].get() : nullptr;
}

// Searches by destination because a stored index is not a kind: index 3 holds object scaling,
// while kind 3 is object rotation.
TQMX_InteractivityCommandSettingsDataset* TMirevoInteractivitySettingsCommand::DataSetOfType(int Type) const {
    for (const auto& set : FDataSets)
        if (int(set->ProcessingDestination()) == Type) return set.get();
    return nullptr;
}

void TMirevoInteractivitySettingsCommand::SetCurrentDataSetType(int Type) { tlInteractivityDataSetType = Type; }

int TMirevoInteractivitySettingsCommand::CurrentDataSetType() { return tlInteractivityDataSetType; }

// A kind that no dataset has gives 0 instead of failing. The choice is per thread, so threads can
// evaluate different kinds of the same command at once.
float TMirevoInteractivitySettingsCommand::GetValue(int Index) const {
    const TQMX_InteractivityCommandSettingsDataset* set = DataSetOfType(tlInteractivityDataSetType);
    return set ? set->Value(Index) : 0.0f;
}

bool TMirevoInteractivitySettingsCommand::AllValuesAreDefault() const {
    for (const auto& set : FDataSets)
        if (!set->AllValuesAreDefault()) return false;
    return true;
}

void TMirevoInteractivitySettingsCommand::WriteData(TSectionItemDatei& ZielDatei, const QString& Section) {
    TMirevoCustomFadeValuesCommand::WriteData(ZielDatei, Section);
    for (const auto& set : FDataSets) set->WriteData(ZielDatei, Section);
}

void TMirevoInteractivitySettingsCommand::LoadData(TSectionItemDatei& ZielDatei, const QString& Section) {
    TMirevoCustomFadeValuesCommand::LoadData(ZielDatei, Section);
    for (const auto& set : FDataSets) set->LoadData(ZielDatei, Section);
}

// No index or kind is written here between the datasets, so BinaryReadData must read the base part
// first and then the datasets in the same order. A changed stored order would put the values of
// existing files into the wrong datasets.
void TMirevoInteractivitySettingsCommand::BinaryWriteData(TQMXFileStream& Datei) {
    TMirevoCustomFadeValuesCommand::BinaryWriteData(Datei);
    for (const auto& set : FDataSets) set->BinaryWriteData(Datei);
}

void TMirevoInteractivitySettingsCommand::BinaryReadData(TQMXFileStream& Datei) {
    TMirevoCustomFadeValuesCommand::BinaryReadData(Datei);
    for (const auto& set : FDataSets) set->BinaryReadData(Datei);
}

// Works in one pass over the source, so the ampersand of an inserted entity is not escaped again:
// A&B's becomes A&amp;B&apos;s.
QString TMirevoInteractivitySettingsCommand::EscapedWebText(const QString& Text) {
    QString out;
    out.reserve(Text.size());
    for (const QChar c : Text) {
        switch (c.unicode()) {
            case '&':
                out += QStringLiteral("&amp;");
                break;
            case '<':
                out += QStringLiteral("&lt;");
                break;
            case '>':
                out += QStringLiteral("&gt;");
                break;
            case '\'':
                out += QStringLiteral("&apos;");
                break;
            case '"':
                out += QStringLiteral("&quot;");
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

QString TMirevoInteractivitySettingsCommand::DataSetWebDescription(
    const TQMX_InteractivityCommandSettingsDataset& Set) {
    // Index -1 asks about the dataset as a whole; without an open limit not even the surrounding
    // Command element is written.
    if (!Set.Limits_Unlocked(-1)) return {};
    QString text = QStringLiteral("<Command Type='") + EscapedWebText(Set.CommandDesc()) + QStringLiteral("'>");
    if (!Set.DatasetDescription().isEmpty())
        text += QStringLiteral("<Description='") + EscapedWebText(Set.DatasetDescription()) + QStringLiteral("'>");
    for (int i = 0; i < Set.LimitsCount(); ++i) {
        if (!Set.Limits_Unlocked(i)) continue;
        // The channel is the limit's own index, not a running number: with limits 0 and 2 open,
        // the text names channels 0 and 2.
        text += QStringLiteral("<Channel='") + QString::number(i) + u'\'';
        const QString description = Set.Limit_Description(i);
        if (!description.isEmpty()) text += QStringLiteral(" Description='") + EscapedWebText(description) + u'\'';
        text += QStringLiteral(" Limit_Min='") + interactivityNumber(Set.Limit_Min(i)) +
                QStringLiteral("' Limit_Max='") + interactivityNumber(Set.Limit_Max(i)) + QStringLiteral("'>");
    }
    return text + QStringLiteral("</Command>");
}

QString TMirevoInteractivitySettingsCommand::WebDescription() const {
    QString text;
    // Counts through the kinds, not the stored positions, so rotation comes before scaling in the
    // text although it is stored after it.
    for (int type = 0; type < cDataSetCount; ++type)
        if (const TQMX_InteractivityCommandSettingsDataset* set = DataSetOfType(type))
            text += DataSetWebDescription(*set);
    return text;
}
