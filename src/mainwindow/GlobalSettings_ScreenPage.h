#pragma once
// The "Screen" page of the global settings dialog: the render output's
// settings on the sub-pages "Device", "Performance", "View" and
// "Color-management", read from and handed to their owners through
// TScreenSettingsServices by the keys under which the owners store them. A
// value whose owner is absent shows a disabled control and is never handed
// on; the page hands on only the values it shows.
//
// Main thread only.

#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;

class TGlobalSettingsScreenPage : public QWidget {
public:
    explicit TGlobalSettingsScreenPage(QWidget* AParent = nullptr);

    // A value was changed by hand: the dialog applies at its next idle pass,
    // "Set" or OK.
    std::function<void()> OnChanged;

    // Reads every value from its owner (disabling those without one) and
    // lists the adapters with their outputs.
    void Fill();
    // Hands every value of an enabled control to its owner, the colour
    // management aside (it is edited live).
    void Apply();

    QCheckBox* CheckBox_Mirevo_Enabled = nullptr;
    QCheckBox* CheckBox_Mirevo_DX_DebugMode = nullptr;
    QTabWidget* PageControl_mirevo_Settings = nullptr;
    QWidget* TabSheet_Device = nullptr;
    QWidget* TabSheet_Performance = nullptr;
    QWidget* TabSheet_View = nullptr;
    QWidget* TabSheet_mirevo_GlobalColorManagement = nullptr;
    QComboBox* ComboBox_mirevo_DXGI_Adapter_Device = nullptr;
    QComboBox* ComboBox_mirevo_Antialiasing = nullptr;
    QGroupBox* GroupBox_DLSS = nullptr;
    QComboBox* ComboBox_mirevo_Settings_Fullscreen = nullptr;
    QCheckBox* CheckBox_mirevo_Multithreading = nullptr;
    QCheckBox* CheckBox_SyncToRasterStatus = nullptr;
    QSpinBox* SpinEdit_SyncToRasterStatusOffset = nullptr;
    QComboBox* ComboBox_ColorManagement_Mode = nullptr;

    // The control that shows the value under Key (null: none on the page).
    QWidget* ControlOf(const QString& Key) const;

protected:
    // A double-click on a colour-management value sets that one value to its
    // default.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    enum class TKind { Check, Int, Float, Choice };
    struct TBinding {
        QString Key;
        QWidget* Control = nullptr;
        TKind Kind = TKind::Check;
        QVariant Default;
        // "Show ID input string on screen" shows the inverse of its value.
        bool Inverted = false;
        // The items come from the owner (ScreenSettingChoices).
        bool OwnerChoices = false;
        // Written at once when edited, never by Apply.
        bool Live = false;
    };

    QCheckBox* AddCheck(const QString& Key, const QString& Caption, const QVariant& Default, bool Inverted = false);
    QSpinBox* AddInt(const QString& Key, int Min, int Max, const QVariant& Default, int Step = 1);
    QDoubleSpinBox* AddFloat(const QString& Key, const QVariant& Default);
    QComboBox* AddChoice(const QString& Key, const QStringList& Items, const QVariant& Default);
    QPushButton* AddDefaultButton(QWidget* Parent, const QStringList& Keys);
    void ShowValue(const TBinding& Binding, const QVariant& Value);
    QVariant ValueOf(const TBinding& Binding) const;
    void Changed();
    void ColorManagementEdited(const TBinding& Binding);
    void ColorManagementModeChanged();
    void UpdateRasterOffset();
    void FillColorManagement();

    std::vector<TBinding> FBindings;
    bool FFilling = false;
    // The calculation mode the "ON" item brings back: the last mode other
    // than off the page saw (global only when it saw none).
    int FColorModeWhenOn = 1;
};
