/*
 * Runs a modal dialog in which the user picks a filter category and then a filter in it, and
 * copies the choice back to the caller on OK. The dialog's own configuration object holds the
 * state; the two combo boxes only mirror it. A user's pick goes through a change handler to an
 * index setter, which stores index and names and then calls UpdateFilterControls to bring the
 * boxes in line. The device enumerator must stand on the chosen category before filter names are
 * read from it. The two buttons act only while the stored names still match the enumerated ones.
 */
#include "media/forms/Form_ZuzezuvoDLG_DSFilterConfigurator.h"

#include "foundation/ZEL_MessageBox.h"
#include "foundation/ZEL_Services.h"
#include "services/WindowLayerServices.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <map>

// A QPointer turns null by itself when the dialog is destroyed, for example along with its owner,
// so Execute can tell a dead dialog from a live one and make a new one.
QPointer<TForm_ZuzezuvoDLG_DSFilterConfigurator> Form_ZuzezuvoDLG_DSFilterConfigurator;

// Matching ignores case but the entry keeps the name's own spelling: "Dec", "Mux", "dec" give "0.
// Dec", "1.  Mux", "2.  dec (1)". The leading number is the enumerator index, so an entry's row
// and its filter index are the same.
QStringList DSFilterConfiguratorFilterEntries(const QStringList& FriendlyNames) {
    QStringList Entries;
    std::map<QString, int> Seen;  // lower-case name -> occurrences so far
    for (int i = 0; i < FriendlyNames.size(); ++i) {
        const QString& Name = FriendlyNames[i];
        // A name not seen before enters the map with 0, so its first entry gets no suffix. The
        // reference lets the increment below reach the map.
        int& Count = Seen[Name.toLower()];
        QString Entry = QString::number(i) + QStringLiteral(".  ") + Name;
        if (Count > 0) Entry += QStringLiteral(" (") + QString::number(Count) + QLatin1Char(')');
        ++Count;
        Entries << Entry;
    }
    return Entries;
}

namespace {
// The program's main window, owner of the one dialog (none in a test host).
QWidget* filterConfiguratorOwner() {
    // The class is matched by name at run time, so this unit needs no header of the main window.
    for (QWidget* Widget : QApplication::topLevelWidgets())
        if (Widget->inherits("TFormMehrspurEditor")) return Widget;
    return nullptr;
}
}  // namespace

TForm_ZuzezuvoDLG_DSFilterConfigurator::TForm_ZuzezuvoDLG_DSFilterConfigurator(QWidget* AOwner)
    : TForm_ZuzezuvoDLG(AOwner), FFilterConfigurator(std::make_unique<TQMX_DShowFilterConfiguration>()) {
    setObjectName(QStringLiteral("Form_ZuzezuvoDLG_DSFilterConfigurator"));
    setWindowTitle(QStringLiteral("Select and configurate filter"));
    resize(420, 230);

    auto* Layout = new QVBoxLayout(Panel_All_Settings);
    Layout->setContentsMargins(6, 6, 6, 6);

    GroupBox_Select_Category = new QGroupBox(QStringLiteral("Category"), Panel_All_Settings);
    GroupBox_Select_Category->setObjectName(QStringLiteral("GroupBox_Select_Category"));
    ComboBox_Category = new QComboBox(GroupBox_Select_Category);
    ComboBox_Category->setObjectName(QStringLiteral("ComboBox_Category"));
    // The placeholder shows while the current index is -1, which is why the fill methods set that
    // index.
    ComboBox_Category->setPlaceholderText(QStringLiteral("1. Select Category"));
    (new QVBoxLayout(GroupBox_Select_Category))->addWidget(ComboBox_Category);
    Layout->addWidget(GroupBox_Select_Category);

    GroupBox_CategoryFilter = new QGroupBox(QStringLiteral("Filter"), Panel_All_Settings);
    GroupBox_CategoryFilter->setObjectName(QStringLiteral("GroupBox_CategoryFilter"));
    ComboBox_Filter = new QComboBox(GroupBox_CategoryFilter);
    ComboBox_Filter->setObjectName(QStringLiteral("ComboBox_Filter"));
    ComboBox_Filter->setPlaceholderText(QStringLiteral("2. Select Filter"));
    ComboBox_Filter->setMaxVisibleItems(24);
    (new QVBoxLayout(GroupBox_CategoryFilter))->addWidget(ComboBox_Filter);
    Layout->addWidget(GroupBox_CategoryFilter);

    GroupBox_CurrentFilterConfiguration = new QGroupBox(QStringLiteral("Filter configuration"), Panel_All_Settings);
    GroupBox_CurrentFilterConfiguration->setObjectName(QStringLiteral("GroupBox_CurrentFilterConfiguration"));
    auto* ButtonRow = new QHBoxLayout(GroupBox_CurrentFilterConfiguration);
    Button_Configurate_Filter =
        new QPushButton(QStringLiteral("Configurate filter"), GroupBox_CurrentFilterConfiguration);
    Button_Configurate_Filter->setObjectName(QStringLiteral("Button_Configurate_Filter"));
    Button_Configurate_Pins =
        new QPushButton(QStringLiteral("Configurate filter"), GroupBox_CurrentFilterConfiguration);
    Button_Configurate_Pins->setObjectName(QStringLiteral("Button_Configurate_Pins"));
    ButtonRow->addWidget(Button_Configurate_Filter);
    ButtonRow->addWidget(Button_Configurate_Pins);
    ButtonRow->addStretch(1);
    Layout->addWidget(GroupBox_CurrentFilterConfiguration);
    Layout->addStretch(1);

    // Only the user's choices count: filling the boxes selects nothing.
    connect(ComboBox_Category, &QComboBox::activated, this, [this] { ComboBox_CategoryChange(); });
    connect(ComboBox_Filter, &QComboBox::activated, this, [this] { ComboBox_FilterChange(); });
    connect(Button_Configurate_Filter, &QPushButton::clicked, this, [this] { Button_Configurate_FilterClick(); });
    connect(Button_Configurate_Pins, &QPushButton::clicked, this, [this] { Button_Configurate_PinsClick(); });
}

TForm_ZuzezuvoDLG_DSFilterConfigurator::~TForm_ZuzezuvoDLG_DSFilterConfigurator() = default;

bool TForm_ZuzezuvoDLG_DSFilterConfigurator::Execute(TQMX_DShowFilterConfiguration* _FilterConfigurator) {
    if (!Form_ZuzezuvoDLG_DSFilterConfigurator)
        Form_ZuzezuvoDLG_DSFilterConfigurator = new TForm_ZuzezuvoDLG_DSFilterConfigurator(filterConfiguratorOwner());
    TForm_ZuzezuvoDLG_DSFilterConfigurator* Dialog = Form_ZuzezuvoDLG_DSFilterConfigurator;
    // The copy must come before FillCategoryList, which selects from the stored indexes. On Cancel
    // the caller's object stays as it was, while the dialog's own copy keeps the edits.
    if (_FilterConfigurator) Dialog->FFilterConfigurator->CopyDataFrom(_FilterConfigurator);
    Dialog->FillCategoryList();
    const bool Ok = Dialog->ShowModal() == mrOk;
    // The main window may have gone while the dialog was up.
    if (Ok && _FilterConfigurator && Form_ZuzezuvoDLG_DSFilterConfigurator)
        _FilterConfigurator->CopyDataFrom(Dialog->FFilterConfigurator.get());
    return Ok;
}

int TForm_ZuzezuvoDLG_DSFilterConfigurator::GetCategoryIndex() const { return FFilterConfigurator->FCategoryIndex; }
int TForm_ZuzezuvoDLG_DSFilterConfigurator::GetFilterIndex() const { return FFilterConfigurator->FFilterIndex; }

// Clearing the selection makes the box differ from a stored category, so UpdateFilterControls
// lists that category's filters afresh on each Execute. With category 2 stored, the box stands at
// -1, and -1 != 2 triggers the rebuild.
void TForm_ZuzezuvoDLG_DSFilterConfigurator::FillCategoryList() {
    ComboBox_Category->clear();
    for (int i = 0; i < DShow::TDSFilterEnumerator::CountCategories(); ++i)
        ComboBox_Category->addItem(DShow::TDSFilterEnumerator::CategoryName(i));
    ComboBox_Category->setCurrentIndex(-1);
    UpdateFilterControls();
}

// Brings both boxes in line with the stored indexes; it never writes to the configuration. Without
// a category the filter list is emptied as well.
void TForm_ZuzezuvoDLG_DSFilterConfigurator::UpdateFilterControls() {
    const int Category = GetCategoryIndex();
    if (Category < 0) {
        ComboBox_Filter->clear();
        ComboBox_Category->setCurrentIndex(-1);
        return;
    }
    // A category set by code shows up as a difference from the box. One picked by the user does
    // not, as the box has already moved, so the flag has to force the rebuild.
    if (ComboBox_Category->currentIndex() != Category || Needs_RebuildFilterList) {
        Needs_RebuildFilterList = false;
        ComboBox_Category->setCurrentIndex(Category < ComboBox_Category->count() ? Category : -1);
        ComboBox_Filter->clear();
        // CountFilters and FilterName refer to the selected category, so this must precede the
        // loop.
        FSysDevEnum.SelectIndexCategory(Category);
        QStringList Names;
        for (int i = 0; i < FSysDevEnum.CountFilters(); ++i) Names << FSysDevEnum.FilterName(i);
        ComboBox_Filter->addItems(DSFilterConfiguratorFilterEntries(Names));
        // No row is current after the refill; the step below selects the stored filter if its
        // index is within the new list.
        ComboBox_Filter->setCurrentIndex(-1);
    }
    const int Filter = GetFilterIndex();
    if (Filter >= 0 && Filter < ComboBox_Filter->count() &&
        (ComboBox_Filter->currentIndex() != Filter || Needs_UpdateCurrentFilter)) {
        Needs_UpdateCurrentFilter = false;
        ComboBox_Filter->setCurrentIndex(Filter);
    }
}

// An unchanged index returns early and leaves the stored name alone. An index outside the
// categories is stored with an empty name, which ChosenFilterMatches rejects.
void TForm_ZuzezuvoDLG_DSFilterConfigurator::SetCategoryIndex(int Value) {
    if (Value == GetCategoryIndex()) return;
    FFilterConfigurator->SetCategoryIndex(Value);
    FFilterConfigurator->SetCategoryName(Value >= 0 && Value < DShow::TDSFilterEnumerator::CountCategories()
                                             ? DShow::TDSFilterEnumerator::CategoryName(Value)
                                             : QString());
    UpdateFilterControls();
}

void TForm_ZuzezuvoDLG_DSFilterConfigurator::SetFilterIndex(int Value) {
    if (Value == GetFilterIndex()) return;
    FFilterConfigurator->SetFilterIndex(Value);
    // The index must be valid in both the enumerator and the box, since the name comes from one
    // and the description from the other. Otherwise both texts are emptied.
    if (Value < 0 || Value >= FSysDevEnum.CountFilters() || Value >= ComboBox_Filter->count()) {
        FFilterConfigurator->SetFilterName(QString());
        FFilterConfigurator->SetFilterNameDescr(QString());
    } else {
        FFilterConfigurator->SetFilterName(FSysDevEnum.FilterName(Value));
        // The description is the numbered list entry, such as "2.  dec (1)", while the name above
        // is the plain "dec".
        FFilterConfigurator->SetFilterNameDescr(ComboBox_Filter->itemText(Value));
    }
    UpdateFilterControls();
}

void TForm_ZuzezuvoDLG_DSFilterConfigurator::ComboBox_CategoryChange() {
    // Picking the current category again stops here, before the flag is set, so no rebuild is left
    // pending.
    if (ComboBox_Category->currentIndex() == GetCategoryIndex()) return;
    Needs_RebuildFilterList = true;
    SetCategoryIndex(ComboBox_Category->currentIndex());
}

void TForm_ZuzezuvoDLG_DSFilterConfigurator::ComboBox_FilterChange() {
    if (ComboBox_Filter->currentIndex() == GetFilterIndex()) return;
    Needs_UpdateCurrentFilter = true;
    SetFilterIndex(ComboBox_Filter->currentIndex());
}

// Index and name are both compared because an index alone may point at another filter once the
// installed set changes. Case is ignored.
bool TForm_ZuzezuvoDLG_DSFilterConfigurator::ChosenFilterMatches() {
    const TQMX_DShowFilterConfiguration& C = *FFilterConfigurator;
    if (C.FFilterIndex < 0 || C.FFilterName.isEmpty() || C.FCategoryIndex < 0 || C.FCategoryName.isEmpty())
        return false;
    if (DShow::TDSFilterEnumerator::CategoryName(C.FCategoryIndex).compare(C.FCategoryName, Qt::CaseInsensitive) != 0)
        return false;
    // The enumerator may stand on another category; it is moved only when needed, and before the
    // filter name is read.
    if (FSysDevEnum.GetCategoryINDEX() != C.FCategoryIndex) FSysDevEnum.SelectIndexCategory(C.FCategoryIndex);
    return FSysDevEnum.FilterName(C.FFilterIndex).compare(C.FFilterName, Qt::CaseInsensitive) == 0;
}

// Filters of the media graph layer have no property pages, and codec
// settings are not machine-wide here: the buttons say so and change nothing.
void TForm_ZuzezuvoDLG_DSFilterConfigurator::ShowNoPropertyPages() {
    const QString Text = QStringLiteral(
                             "\"%1\" has no property pages on this system: its settings cannot be "
                             "changed here.")
                             .arg(FFilterConfigurator->FFilterName);
    StreamingMediaHintText(Text);
    CallIfSet(WindowLayerServices().MessageBox, Text, windowTitle(), MB_OK, 0);
}

void TForm_ZuzezuvoDLG_DSFilterConfigurator::Button_Configurate_FilterClick() {
    if (ChosenFilterMatches()) ShowNoPropertyPages();
}

void TForm_ZuzezuvoDLG_DSFilterConfigurator::Button_Configurate_PinsClick() {
    if (ChosenFilterMatches()) ShowNoPropertyPages();
}

#include "moc_Form_ZuzezuvoDLG_DSFilterConfigurator.cpp"
