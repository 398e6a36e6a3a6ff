#pragma once
// "Select and configurate filter": picks any filter of any filter category of
// the media graph layer (element factories, the device monitor's capture
// devices, ...) and hands the choice back as a TQMX_DShowFilterConfiguration.
// The load-object command editor adds the result to a media command's data
// object. One dialog per program (Form_ZuzezuvoDLG_DSFilterConfigurator),
// owned by the main window; the edited configuration survives between uses.
//
// Main thread only; the dialog is modal.

#include "foundation/forms/Form_ZELDialog.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"

#include <QPointer>
#include <QStringList>

#include <memory>

class QComboBox;
class QGroupBox;
class QPushButton;

// The filter list's entries for the friendly names of one category, in
// enumerator order: "i.  Name"; a name seen before in the category (ignoring
// case) gets " (n)" appended, n counting its repetitions from 1.
QStringList DSFilterConfiguratorFilterEntries(const QStringList& FriendlyNames);

class TForm_ZuzezuvoDLG_DSFilterConfigurator : public TForm_ZuzezuvoDLG {
    Q_OBJECT

public:
    explicit TForm_ZuzezuvoDLG_DSFilterConfigurator(QWidget* AOwner = nullptr);
    ~TForm_ZuzezuvoDLG_DSFilterConfigurator() override;

    // Shows the program's one dialog modally (made first when there is none).
    // With a configuration: it is copied in first and, on OK, the edited data
    // is copied back. Without one the dialog starts from its last use and the
    // caller reads FilterConfigurator(). True on OK.
    static bool Execute(TQMX_DShowFilterConfiguration* _FilterConfigurator);

    TQMX_DShowFilterConfiguration* FilterConfigurator() const { return FFilterConfigurator.get(); }
    int GetCategoryIndex() const;
    void SetCategoryIndex(int Value);
    int GetFilterIndex() const;
    void SetFilterIndex(int Value);

    void FillCategoryList();
    void UpdateFilterControls();

    QGroupBox* GroupBox_Select_Category = nullptr;
    QComboBox* ComboBox_Category = nullptr;
    QGroupBox* GroupBox_CategoryFilter = nullptr;
    QComboBox* ComboBox_Filter = nullptr;
    QGroupBox* GroupBox_CurrentFilterConfiguration = nullptr;
    QPushButton* Button_Configurate_Filter = nullptr;
    QPushButton* Button_Configurate_Pins = nullptr;

    void ComboBox_CategoryChange();
    void ComboBox_FilterChange();
    void Button_Configurate_FilterClick();
    void Button_Configurate_PinsClick();

private:
    // The chosen filter of the chosen category still carries the stored
    // names (the machine may have changed since).
    bool ChosenFilterMatches();
    void ShowNoPropertyPages();

    std::unique_ptr<TQMX_DShowFilterConfiguration> FFilterConfigurator;
    DShow::TDSFilterEnumerator FSysDevEnum;
    bool Needs_RebuildFilterList = false;
    bool Needs_UpdateCurrentFilter = false;
};

// The program's one dialog (null until its first use; the main window frees it).
extern QPointer<TForm_ZuzezuvoDLG_DSFilterConfigurator> Form_ZuzezuvoDLG_DSFilterConfigurator;
