// The interactivity limits dataset of one value type.
#include "control/QMX_InteractivityManagementClasses.h"

#include "project/Datei_SectionItem.h"
#include "project/Datei_Stream.h"

#include <cmath>

// The number of limits is fixed here for the life of the dataset: it comes from the given default
// value set, or from the type's own value count when the pointer is null. AllValuesAreDefault
// later compares against the same default set.
TQMX_InteractivityCommandSettingsDataset::TQMX_InteractivityCommandSettingsDataset(
    TQMX_InteractivityValueClassType ProcessingDestination,
    TQMX_InteractivityValueClass_Impl* DefaultInteractivityValue)
    : FProcessingDestination(ProcessingDestination),
      FID(QStringLiteral("InteractivityDataset[") + InteractivityValueClassTypeNames(ProcessingDestination) +
          QStringLiteral("]")),
      FCommandDesc(QStringLiteral("IA_") + InteractivityValueClassTypeNames(ProcessingDestination)),
      FDefaultInteractivityValue(DefaultInteractivityValue) {
    const int n = DefaultInteractivityValue ? DefaultInteractivityValue->Num_Limits()
                                            : InteractivityValueClassTypeValueCount(ProcessingDestination);
    // Slots 0 to 3 hold the times and the speed, and the minimum/maximum pairs follow from slot 4.
    // With n = 3 there are 11 floats: the pairs fill slots 4 to 9 and slot 10 belongs to no pair.
    FValues.assign(size_t(2 * n + 5), 0.0f);
    // The integer division drops the odd last slot: (11 - 4) / 2 = 3.
    FLimitsCount = (int(FValues.size()) - 4) / 2;
    FLimitDescriptions.resize(size_t(FLimitsCount));
}

// An index outside the array reads as 0, which the limit getters rely on for their upper bound.
float TQMX_InteractivityCommandSettingsDataset::Value(int Index) const {
    return Index >= 0 && Index < int(FValues.size()) ? FValues[size_t(Index)] : 0.0f;
}

// The test for a negative index can't be left to Value: index -1 would give slot 2, which is the
// fade-out time.
float TQMX_InteractivityCommandSettingsDataset::Limit_Min(int Index) const {
    return Index < 0 ? 0.0f : Value(4 + 2 * Index);
}

// A write outside the array is ignored; the array never grows. The minimum of limit 2 lies in slot
// 8, its maximum in slot 9.
void TQMX_InteractivityCommandSettingsDataset::SetLimit_Min(int Index, float V) {
    if (Index >= 0 && 4 + 2 * Index < int(FValues.size())) FValues[size_t(4 + 2 * Index)] = V;
}

float TQMX_InteractivityCommandSettingsDataset::Limit_Max(int Index) const {
    return Index < 0 ? 0.0f : Value(5 + 2 * Index);
}

void TQMX_InteractivityCommandSettingsDataset::SetLimit_Max(int Index, float V) {
    if (Index >= 0 && 5 + 2 * Index < int(FValues.size())) FValues[size_t(5 + 2 * Index)] = V;
}

QString TQMX_InteractivityCommandSettingsDataset::Limit_Description(int Index) const {
    return Index >= 0 && Index < FLimitsCount ? FLimitDescriptions[size_t(Index)] : QString();
}

void TQMX_InteractivityCommandSettingsDataset::SetLimit_Description(int Index, const QString& V) {
    if (Index >= 0 && Index < FLimitsCount) FLimitDescriptions[size_t(Index)] = V;
}

// A limit is unlocked when its maximum lies strictly above its minimum, so a new dataset, filled
// with zeros, is locked throughout. A negative index asks whether at least one limit is unlocked.
bool TQMX_InteractivityCommandSettingsDataset::Limits_Unlocked(int Index) const {
    if (Index < 0) {
        for (int j = 0; j < FLimitsCount; ++j)
            if (Limit_Max(j) > Limit_Min(j)) return true;
        return false;
    }
    return Index < FLimitsCount && Limit_Max(Index) > Limit_Min(Index);
}

// Only the numbers count here, not the calculation type or the descriptions. The comparison is
// exact, without a tolerance, NaN counts as changed, and without a default set each value is
// compared with 0.
bool TQMX_InteractivityCommandSettingsDataset::AllValuesAreDefault() const {
    for (size_t i = 0; i < FValues.size(); ++i) {
        const float d = FDefaultInteractivityValue ? FDefaultInteractivityValue->AValue(int(i)) : 0.0f;
        if (std::isnan(FValues[i]) || FValues[i] != d) return false;
    }
    return true;
}

// Each read passes the present value as its default, so the caller's earlier state matters when
// keys are absent.
void TQMX_InteractivityCommandSettingsDataset::LoadData(TSectionItemDatei& ZielDatei, const QString& Section) {
    const QString s = Section + FID;
    // Any stored number other than the linear one ends up as Hermite, so the field can't take an
    // unknown type.
    FCalculationType = ZielDatei.ReadInteger(s, QStringLiteral("Fading"), FCalculationType) == ivcalcType_Linear
                           ? ivcalcType_Linear
                           : ivcalcType_Hermite;
    // The slot order differs from the key order: 0 is fade-in, 1 exists, 2 fade-out, 3 speed.
    FValues[2] = float(ZielDatei.ReadFloat(s, QStringLiteral("Time_FadeOut"), FValues[2]));
    FValues[0] = float(ZielDatei.ReadFloat(s, QStringLiteral("Time_FadeIn"), FValues[0]));
    FValues[1] = float(ZielDatei.ReadFloat(s, QStringLiteral("Time_Exists"), FValues[1]));
    FValues[3] = float(ZielDatei.ReadFloat(s, QStringLiteral("Speed"), FValues[3]));
    for (int j = 0; j < FLimitsCount; ++j) {
        SetLimit_Min(j, float(ZielDatei.ReadFloat(s, QStringLiteral("Limit_Min") + QString::number(j), Limit_Min(j))));
        SetLimit_Max(j, float(ZielDatei.ReadFloat(s, QStringLiteral("Limit_Max") + QString::number(j), Limit_Max(j))));
    }
    for (int j = 0; j < FLimitsCount; ++j)
        FLimitDescriptions[size_t(j)] =
            ZielDatei.ReadText(s, QStringLiteral("Limit_Descr") + QString::number(j), FLimitDescriptions[size_t(j)]);
    FDatasetDescription = ZielDatei.ReadText(s, QStringLiteral("Dataset_Descr"), FDatasetDescription);
}

// The section and key names must stay the same as in LoadData, or stored settings are no longer
// found. The slot behind the last pair has no key.
void TQMX_InteractivityCommandSettingsDataset::WriteData(TSectionItemDatei& ZielDatei, const QString& Section) const {
    const QString s = Section + FID;
    ZielDatei.WriteInteger(s, QStringLiteral("Fading"), FCalculationType);
    ZielDatei.WriteFloat(s, QStringLiteral("Time_FadeOut"), FValues[2]);
    ZielDatei.WriteFloat(s, QStringLiteral("Time_FadeIn"), FValues[0]);
    ZielDatei.WriteFloat(s, QStringLiteral("Time_Exists"), FValues[1]);
    ZielDatei.WriteFloat(s, QStringLiteral("Speed"), FValues[3]);
    for (int j = 0; j < FLimitsCount; ++j) {
        ZielDatei.WriteFloat(s, QStringLiteral("Limit_Min") + QString::number(j), Limit_Min(j));
        ZielDatei.WriteFloat(s, QStringLiteral("Limit_Max") + QString::number(j), Limit_Max(j));
    }
    for (int j = 0; j < FLimitsCount; ++j)
        ZielDatei.WriteText(s, QStringLiteral("Limit_Descr") + QString::number(j), FLimitDescriptions[size_t(j)]);
    ZielDatei.WriteText(s, QStringLiteral("Dataset_Descr"), FDatasetDescription);
}

// The stream carries neither keys nor a count, so it must have been written by a dataset with the
// same number of limits. For 3 limits that is one integer, 11 floats, 3 limit texts and the
// dataset text.
void TQMX_InteractivityCommandSettingsDataset::BinaryReadData(TQMXFileStream& Datei) {
    FCalculationType = Datei.ReadInteger() == ivcalcType_Linear ? ivcalcType_Linear : ivcalcType_Hermite;
    // This runs over the whole array, including the slot behind the last pair, as BinaryWriteData
    // does.
    for (float& v : FValues) v = float(Datei.ReadFloat());
    for (QString& d : FLimitDescriptions) d = Datei.ReadString();
    FDatasetDescription = Datei.ReadString();
}

// The order of the writes is the format: a change here needs the same change in BinaryReadData.
void TQMX_InteractivityCommandSettingsDataset::BinaryWriteData(TQMXFileStream& Datei) const {
    Datei.WriteInteger(FCalculationType);
    for (const float v : FValues) Datei.WriteFloat(v);
    for (const QString& d : FLimitDescriptions) Datei.WriteString(d);
    Datei.WriteString(FDatasetDescription);
}
