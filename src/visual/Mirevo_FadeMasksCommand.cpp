#include "visual/Mirevo_FadeMasksCommand.h"

#include <array>

namespace {

const std::array<QString, TMirevoObjectFadeMasksCommand::cMaskConfigNumValues>& maskConfigNames() {
    static const std::array<QString, TMirevoObjectFadeMasksCommand::cMaskConfigNumValues> names = {
        QStringLiteral("Position.x"),    QStringLiteral("Position.y"),    QStringLiteral("Scaling.x"),
        QStringLiteral("Scaling.y"),     QStringLiteral("Rotation"),      QStringLiteral("MipLODBias"),
        QStringLiteral("MinLOD"),        QStringLiteral("MaxLOD"),        QStringLiteral("BorderColor.r"),
        QStringLiteral("BorderColor.g"), QStringLiteral("BorderColor.b"), QStringLiteral("BorderColor.a")};
    return names;
}

}  // namespace

float* TMirevoObjectFadeMasksCommand::GetMaskConfig(int K) {
    const int first = GetMaskConfigValueIndex(K);
    if (first < 0 || first + cMaskConfigNumValues > ValueCount()) return nullptr;
    return AddressOfValues() + first;
}

const QString& TMirevoObjectFadeMasksCommand::MaskConfigValueName(int Index) {
    static const QString none;
    return Index >= 0 && Index < cMaskConfigNumValues ? maskConfigNames()[size_t(Index)] : none;
}

float TMirevoObjectFadeMasksCommand::MaskConfigDefault(int Index) {
    // The scalings are 1, everything else 0.
    return Index == 2 || Index == 3 ? 1.0f : 0.0f;
}
