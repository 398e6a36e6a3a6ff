// The texts "^IA_InputData=" and "^IA_InputLiveCorrectionData=" that an
// instance-link server sends its clients, and their evaluation on a client.
#include "control/QMX_InteractivityManagementClasses.h"

#include "foundation/Global_Log.h"
#include "foundation/QMX_ValueFormatting.h"
#include "network/ZEL_LANConnectionManager.h"
#include "services/InteractivityServices.h"

#include <QStringBuilder>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

// The builders and the evaluators share these heads, so sender and receiver must agree on them to
// the letter.
const QString kInputDataHead = QStringLiteral("^IA_InputData=");
const QString kInputLiveCorrectionHead = QStringLiteral("^IA_InputLiveCorrectionData=");

// ---- writing ----------------------------------------------------------------

void addInputField(QString& Text, const QString& Field) {
    // Each field is closed by a semicolon, the last one too, so a field's text must not contain
    // one itself.
    Text += Field;
    Text += QLatin1Char(';');
}
void addInputInt(QString& Text, int64_t Value) { addInputField(Text, QString::number(Value)); }
void addInputFloat(QString& Text, float Value) { addInputField(Text, FloatToStoredText(double(Value))); }
// True travels as "-1"; the reader's Bool takes any number other than 0 as true.
void addInputBool(QString& Text, bool Value) {
    addInputField(Text, Value ? QStringLiteral("-1") : QStringLiteral("0"));
}

// ---- reading ----------------------------------------------------------------

// Why a message was refused; its text follows "Exception in ...: ".
class EInteractivityInputError : public std::runtime_error {
public:
    // The text is stored as UTF-8, and the evaluators turn it back with fromStdString, so
    // non-ASCII characters survive.
    explicit EInteractivityInputError(const QString& Text) : std::runtime_error(Text.toStdString()) {}
};

// The fields of one message's parameter text, taken off its front.
class TInteractivityFieldReader {
public:
    explicit TInteractivityFieldReader(QString Params) : FParams(std::move(Params)) {}

    // A missing field arrives as an empty text, which doesn't convert, so a message that is too
    // short throws here instead of yielding zeros. Name serves only the error text.
    int64_t Int64(const char* Name) {
        const QString f = Next();
        bool ok = false;
        const qlonglong v = f.trimmed().toLongLong(&ok);
        if (!ok) Fail(Name, f);
        return v;
    }
    // A number outside the 32-bit range fails the conversion and is refused instead of being cut
    // down.
    int32_t Int32(const char* Name) {
        const QString f = Next();
        bool ok = false;
        const int v = f.trimmed().toInt(&ok);
        if (!ok) Fail(Name, f);
        return v;
    }
    // The text is parsed as a double and then narrowed, matching addInputFloat, which widens the
    // float before writing it.
    float Float(const char* Name) {
        const QString f = Next();
        double v = 0;
        if (!StoredTextToFloat(f, v, false)) Fail(Name, f);
        return float(v);
    }
    // The words true and false are accepted in any letter case besides numbers. Other text, and an
    // empty field, throws.
    bool Bool(const char* Name) {
        const QString f = Next().trimmed();
        if (f.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
        if (f.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
        double v = 0;
        if (!StoredTextToFloat(f, v, false)) Fail(Name, f);
        return v != 0;
    }

private:
    // The text before the next ";" (removed with it); the whole rest when
    // there is none; empty once nothing is left.
    QString Next() {
        // From "3;12;0;" the first call returns "3" and leaves "12;0;". Since the text is used up
        // from the front, the evaluators must read the fields in exactly the order in which they
        // were written.
        const qsizetype at = FParams.indexOf(QLatin1Char(';'));
        QString field;
        if (at < 0) {
            field = FParams;
            FParams.clear();
        } else {
            field = FParams.left(at);
            FParams.remove(0, at + 1);
        }
        return field;
    }
    // Only the first 40 characters of the field are quoted, which keeps the log line short when a
    // long text stands where a number belongs.
    [[noreturn]] static void Fail(const char* Name, const QString& Field) {
        throw EInteractivityInputError(QLatin1String(Name) + QStringLiteral(": '") + Field.left(40) +
                                       QStringLiteral("' is not a valid number"));
    }
    QString FParams;
};

// The addressed set, after type, address and value count were checked.
TQMX_InteractivityValueClass_Impl* addressedInteractivitySet(int Type, int Address, int N) {
    // Type and address are checked before the device is looked up, so the lookup only gets values
    // in range. Each refusal throws, and the evaluators turn it into a log line.
    if (Type < 0 || Type >= InteractivityValueClassTypeCount)
        throw EInteractivityInputError(QStringLiteral("ProcessingDestination ") + QString::number(Type) +
                                       QStringLiteral(" is outside 0..8"));
    if (Address < 0 || Address >= InteractivityDeviceAddressCount)
        throw EInteractivityInputError(QStringLiteral("DestAddress ") + QString::number(Address) +
                                       QStringLiteral(" is outside 0..299"));
    if (N < 0)
        throw EInteractivityInputError(QStringLiteral("N ") + QString::number(N) + QStringLiteral(" is negative"));
    // The null fallback leads to the same refusal as a missing device.
    TQMX_InteractivityValueClass_Impl* set =
        CallOr(InteractivityServices().DeviceValueSet, static_cast<TQMX_InteractivityValueClass_Impl*>(nullptr), Type,
               Address);
    if (!set)
        throw EInteractivityInputError(
            QStringLiteral("no ") +
            (Type >= ivct_Mask_Position && Type <= ivct_Mask_Scaling ? QStringLiteral("mask-coordinates")
                                                                     : QStringLiteral("object")) +
            QStringLiteral(" device at address ") + QString::number(Address) + QStringLiteral(" (") +
            InteractivityValueClassTypeNames(Type) + QStringLiteral(")"));
    // A smaller N is accepted, since a message may carry fewer values than the set has. The upper
    // bound also limits the arrays that the evaluators allocate from N.
    if (N > set->Num_Limits())
        throw EInteractivityInputError(QStringLiteral("N ") + QString::number(N) +
                                       QStringLiteral(" is larger than the set's ") +
                                       QString::number(set->Num_Limits()) + QStringLiteral(" values"));
    return set;
}

void logInteractivityInputException(const char* Evaluator, const QString& Reason) {
    GlobalApplicationHintText(
        QStringLiteral("Exception in ") + QLatin1String(Evaluator) + QStringLiteral(": ") + Reason, true,
        QStringLiteral("Interactivity manager"));
}

}  // namespace

// The speed, begin and Ist values are taken as parameters but not put into the text. The
// live-correction message is the one that carries such values.
QString Build_InteractivityInputDataString(int ProcessingDestination, int DestAddress, int64_t StartPos, int64_t Offset,
                                           std::span<const float> Values, std::span<const bool> ValuesInUse,
                                           std::span<const float> /*SpeedValues*/,
                                           std::span<const float> /*BeginValues*/, std::span<const float> /*IstValues*/,
                                           int ValueCalcType, float AddToValuesMultiplicator, int64_t FadeInTime,
                                           int64_t ExistsTime, int64_t FadeOutTime, bool CompleteOverride) {
    QString t = kInputDataHead;
    addInputInt(t, ProcessingDestination);
    addInputInt(t, DestAddress);
    addInputInt(t, StartPos);
    addInputInt(t, Offset);
    // N is the number of values, yet the evaluator reads N flags as well. ValuesInUse must
    // therefore be as long as Values, or the fields behind it shift. Two values give 5 + 2 + 2 + 6
    // = 15 fields.
    addInputInt(t, int64_t(Values.size()));
    for (const float v : Values) addInputFloat(t, v);
    for (const bool b : ValuesInUse) addInputBool(t, b);
    addInputInt(t, ValueCalcType);
    addInputFloat(t, AddToValuesMultiplicator);
    addInputInt(t, FadeInTime);
    addInputInt(t, ExistsTime);
    addInputInt(t, FadeOutTime);
    addInputBool(t, CompleteOverride);
    return t + cZELNetEndTag;
}

// Each value adds four fields in the order Soll, speed, begin, Ist, so two values give 5 + 8 = 13
// fields. The values are interleaved, not sent as four separate blocks.
QString Build_InteractivityInputLiveCorrectionDataString(int ProcessingDestination, int DestAddress, int64_t StartPos,
                                                         int64_t Offset,
                                                         std::span<const TQMX_InteractivityValueData> ValueData) {
    QString t = kInputLiveCorrectionHead;
    addInputInt(t, ProcessingDestination);
    addInputInt(t, DestAddress);
    addInputInt(t, StartPos);
    addInputInt(t, Offset);
    addInputInt(t, int64_t(ValueData.size()));
    for (const TQMX_InteractivityValueData& v : ValueData) {
        addInputFloat(t, v.FValue_Soll);
        addInputFloat(t, v.FSpeed_Begin);
        addInputFloat(t, v.FValue_Begin);
        addInputFloat(t, v.FValue_Ist);
    }
    return t + cZELNetEndTag;
}

// False stands for two cases: the text held no such message, or the message was refused. Only the
// second one is logged.
bool Eval_InteractivityInputDataString(QString& InputStr) {
    QString params;
    if (InputStr.isEmpty() || !TZEL_LANConnectionManager::ExtractCommandString(kInputDataHead, InputStr, params, true))
        return false;
    try {
        // All fields are read before UpdateInput is called, so a message with a bad field leaves
        // the set as it was.
        TInteractivityFieldReader r(params);
        const int type = r.Int32("ProcessingDestination");
        const int address = r.Int32("DestAddress");
        const int64_t start = r.Int64("StartPos");
        const int64_t offset = r.Int64("Offset");
        const int n = r.Int32("N");
        // This must come before the arrays are allocated: a negative or oversized N has thrown by
        // then.
        TQMX_InteractivityValueClass_Impl* set = addressedInteractivitySet(type, address, n);
        std::vector<float> values(static_cast<size_t>(n));
        for (float& v : values) v = r.Float("Values");
        // A span of bool needs real bools in a row, which std::vector<bool> doesn't offer, hence
        // the plain array. The extra element lies outside the span that is passed on.
        std::unique_ptr<bool[]> inUse(new bool[size_t(n) + 1]);
        for (int i = 0; i < n; ++i) inUse[size_t(i)] = r.Bool("ValuesInUse");
        const int calcType = r.Int32("ValueCalcType");
        const float multiplicator = r.Float("AddToValuesMultiplicator");
        const int64_t fadeIn = r.Int64("FadeInTime");
        const int64_t exists = r.Int64("ExistsTime");
        const int64_t fadeOut = r.Int64("FadeOutTime");
        const bool takeOver = r.Bool("CompleteOverride");
        set->UpdateInput(start, offset, values, std::span<const bool>(inUse.get(), size_t(n)),
                         TQMX_InteractivityValueCalcType(calcType), multiplicator, fadeIn, exists, fadeOut, takeOver);
        return true;
    } catch (const std::exception& e) {
        // Exceptions from UpdateInput end here too, so not every line logged at this point speaks
        // of a malformed message.
        logInteractivityInputException("Eval_InteractivityInputDataString", QString::fromStdString(e.what()));
    } catch (...) {
        logInteractivityInputException("Eval_InteractivityInputDataString", QStringLiteral("unknown error"));
    }
    return false;
}

// Works like Eval_InteractivityInputDataString, but hands the values to UpdateInputLiveCorrection.
bool Eval_InteractivityInputLiveCorrectionDataString(QString& InputStr) {
    QString params;
    if (InputStr.isEmpty() ||
        !TZEL_LANConnectionManager::ExtractCommandString(kInputLiveCorrectionHead, InputStr, params, true))
        return false;
    try {
        TInteractivityFieldReader r(params);
        const int type = r.Int32("ProcessingDestination");
        const int address = r.Int32("DestAddress");
        const int64_t start = r.Int64("StartPos");
        const int64_t offset = r.Int64("Offset");
        const int n = r.Int32("N");
        TQMX_InteractivityValueClass_Impl* set = addressedInteractivitySet(type, address, n);
        const auto count = static_cast<size_t>(n);
        std::vector<float> soll(count), speed(count), begin(count), ist(count);
        // The fields of one value stand together in the text, while the set wants one array per
        // kind, so each pass spreads four fields over the four arrays.
        for (int i = 0; i < n; ++i) {
            soll[size_t(i)] = r.Float("Soll");
            speed[size_t(i)] = r.Float("SpeedBegin");
            begin[size_t(i)] = r.Float("ValueBegin");
            ist[size_t(i)] = r.Float("Ist");
        }
        // The argument order is Soll, Ist, speed, begin and differs from the order in the text.
        // All four have the same type, so the compiler would not notice a swap.
        set->UpdateInputLiveCorrection(start, offset, soll, ist, speed, begin);
        return true;
    } catch (const std::exception& e) {
        logInteractivityInputException("Eval_InteractivityInputLiveCorrectionDataString",
                                       QString::fromStdString(e.what()));
    } catch (...) {
        logInteractivityInputException("Eval_InteractivityInputLiveCorrectionDataString",
                                       QStringLiteral("unknown error"));
    }
    return false;
}
