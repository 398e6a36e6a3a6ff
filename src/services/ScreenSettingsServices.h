#pragma once
// What the screen manager (the visual output manager) and the renderer it
// drives answer to the global settings dialog's "Screen" page: the graphics
// adapters with their outputs, and the page's values by the key under which
// their owner stores them in its INI section ("VSync", "TripleBuffering",
// "ColormanagementShaderStatus_CalculationMode", ...). The renderer's debug
// mode (the GPU layer's validation) is "DebugMode". Main thread only.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

#include "foundation/ZEL_Services.h"

// One graphics adapter and the screens it shows on.
struct TScreenSettingsAdapter {
    QString Description;
    QStringList Outputs;
};

// Provider: 10 visual output manager
// Filled by: renderer
struct TScreenSettingsServices {
    // The adapters the machine offers, in the renderer's order (unset: none).
    std::function<std::vector<TScreenSettingsAdapter>()> GraphicsAdapters;
    // The owner of the value under Key exists, so the page may show and set
    // it (unset: false: the page disables the control).
    std::function<bool(const QString& Key)> ScreenSettingAvailable;
    // The value under Key (unset: invalid).
    std::function<QVariant(const QString& Key)> ScreenSetting;
    // Hands the value under Key to its owner, which decides whether the
    // renderer must initialise again (unset: nothing).
    std::function<void(const QString& Key, const QVariant& Value)> SetScreenSetting;
    // The items of the list a value indexes: formats, full-screen modes and
    // antialiasing modes (unset: none).
    std::function<QStringList(const QString& Key)> ScreenSettingChoices;
    // The value each of those items stands for, when it is not the item's
    // index (the formats of the format lists; unset or empty: the index).
    std::function<QVariantList(const QString& Key)> ScreenSettingChoiceValues;
};

inline void SetScreenSettingsServices(const TScreenSettingsServices& Services) {
    TServiceSlot<TScreenSettingsServices>::Set(Services);
}
inline const TScreenSettingsServices& ScreenSettingsServices() { return TServiceSlot<TScreenSettingsServices>::Get(); }
