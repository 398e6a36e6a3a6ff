// What the instance-link client's source files share: the field readers of
// its messages and the batch a read collects. Only those files include it.
#pragma once

#include "network/Frame_ZELLANClient.h"
#include "network/ZEL_LANConnectionManager.h"

#include <QLocale>
#include <QString>
#include <QTime>

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace zelnetclient {

inline bool SameName(const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) == 0; }

inline void AddSorted(TZELNetFileNameList& List, const QString& Name) { List.Add(Name); }

inline void RemoveName(TZELNetFileNameList& List, const QString& Name) { List.Remove(Name); }

// The int fields of a NET-editing message: ending indices from -1 on,
// counts from 0 on; false when one is missing, no number or out of range.
inline bool ToNETEditFields(QString& Param, std::initializer_list<std::pair<int*, int>> Fields) {
    for (const auto& [Value, Min] : Fields) {
        bool ok = false;
        const int V = TZEL_LANConnectionManager::ExtractToNextSpacer_A(Param, true).trimmed().toInt(&ok);
        if (!ok || V < Min) return false;
        *Value = V;
    }
    return true;
}

template <typename T>
inline void SetIfDiffers(T& Field, T Value) {
    if (Field != Value) Field = Value;
}

inline bool ToDouble(const QString& Text, double& Value) {
    bool ok = false;
    const double V = QLocale::c().toDouble(Text.trimmed(), &ok);
    if (ok && std::isfinite(V)) Value = V;
    return ok && std::isfinite(V);
}

inline bool ToBool(const QString& Text, bool& Value) {
    const QString T = Text.trimmed();
    if (T.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) return Value = true, true;
    if (T.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0) return (Value = false), true;
    int64_t I = 0;
    if (!ZELNetToInt64(T, I)) return false;
    Value = I != 0;
    return true;
}

inline bool IsProjectFile(const QString& Name) {
    return Name.contains(QStringLiteral(".ZEL_Project"), Qt::CaseInsensitive);
}

}  // namespace zelnetclient

// What one read batch brought, applied after the batch.
struct TFrame_ZELLANClient::TBatch {
    bool PowerOff = false;
    bool HasStatus = false;
    TMediaStatus Status = msStopped;
    bool HasPosition = false;
    int64_t Position = 0;
    bool HasRate = false;
    bool HasCompleteStatus = false;
    QString CompleteStatus;
    bool HasProjectName = false;
    QString ProjectName;
    bool HasFullscreen = false;
    bool Fullscreen = false;
    bool HasBlackScreen = false;
    bool BlackScreen = false;
    int BlackScreenFadeMS = 0;
};

// The message heads the reader knows, gathered by subject.
struct TFrame_ZELLANClient::THeads {
    std::vector<TZELNetMessageReader::THead> List;
};
