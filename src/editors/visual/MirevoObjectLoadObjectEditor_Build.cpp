// The load-object editor's pages: Basics, Type, Textures (image and mask
// levels) and Streaming, built once with the form.

#include "editors/CommandEditor_Controls.h"
#include "editors/visual/MirevoObjectLoadObjectEditor_Internal.h"

// Builds the Basics and Type pages and wires their handlers. Each setting follows one pattern:
// CommandEditorGroup makes the box and fills the member for its selected check box through the
// address it is given, the value control is created as a child and put into the box's layout, and
// loadObjectCloseGroup finishes the box with that same check box. The close call takes the member
// by value, so it has to follow the group call; the other way round it would pass a pointer that
// has not been filled.
void TForm_MirevoObjectLoadObjectCommandEditor::BuildBasicsPages() {
    // ---- Basics
    TabSheet_Basic = CommandEditorPage(QStringLiteral("TabSheet_Basic"));
    // layout() returns the QLayout base class, which has no addStretch, so the page's layout is
    // cast to the vertical box the page helper gives it. static_cast checks nothing at run time: a
    // helper that handed out another kind of layout would still compile here. Each cast to
    // QVBoxLayout further down rests on the same agreement.
    auto* basics = static_cast<QVBoxLayout*>(TabSheet_Basic->layout());
    auto* visibility = CommandEditorGroup(QStringLiteral("GroupBox_MultiheadVisibility"), QStringLiteral("Visibility"),
                                          TabSheet_Basic, &CheckBox_Selected_MultiheadVisibility,
                                          QStringLiteral("CheckBox_Selected_MultiheadVisibility"));
    // No items are added here, so the current index stays -1 until the list is filled. The same is
    // true of the other combo boxes these methods build: they only create and place the control.
    ComboBox_MultiheadVisibility =
        CommandEditorNamed(new QComboBox(visibility), QStringLiteral("ComboBox_MultiheadVisibility"));
    visibility->layout()->addWidget(ComboBox_MultiheadVisibility);
    // The address of the member was passed when the box was made; here its content is passed. That
    // is why the two calls look alike but cannot change places.
    loadObjectCloseGroup(visibility, CheckBox_Selected_MultiheadVisibility);
    auto* heads = CommandEditorGroup(QStringLiteral("GroupBox_HeadsToLoadList"), QStringLiteral("Load-on-Heads list"),
                                     TabSheet_Basic, &CheckBox_Selected_HeadsToLoadList,
                                     QStringLiteral("CheckBox_Selected_HeadsToLoadList"));
    Edit_HeadsToLoadList = CommandEditorNamed(new QLineEdit(heads), QStringLiteral("Edit_HeadsToLoadList"));
    heads->layout()->addWidget(Edit_HeadsToLoadList);
    loadObjectCloseGroup(heads, CheckBox_Selected_HeadsToLoadList);
    auto* preload =
        CommandEditorGroup(QStringLiteral("GroupBox_PreloadTime"), QStringLiteral("Preload-time"), TabSheet_Basic,
                           &CheckBox_Selected_PreloadTime, QStringLiteral("CheckBox_Selected_PreloadTime"));
    MouseUpDownEdit_PreloadTime =
        CommandEditorNamed(new TMouseUpDownEdit(preload), QStringLiteral("MouseUpDownEdit_PreloadTime"));
    preload->layout()->addWidget(MouseUpDownEdit_PreloadTime);
    loadObjectCloseGroup(preload, CheckBox_Selected_PreloadTime);
    auto* scaling =
        CommandEditorGroup(QStringLiteral("GroupBox_ImageScaling"), QStringLiteral("Scaling"), TabSheet_Basic,
                           &CheckBox_Selected_ImageScaling, QStringLiteral("CheckBox_Selected_ImageScaling"));
    CheckBox_mirevo_ScaleNewObjects_BIG = loadObjectCheck(QStringLiteral("CheckBox_mirevo_ScaleNewObjects_BIG"),
                                                          QStringLiteral("Touch from outside"), scaling);
    CheckBox_mirevo_ScaleNewObjects_SMALL = loadObjectCheck(QStringLiteral("CheckBox_mirevo_ScaleNewObjects_SMALL"),
                                                            QStringLiteral("Touch from inside"), scaling);
    scaling->layout()->addWidget(CheckBox_mirevo_ScaleNewObjects_BIG);
    scaling->layout()->addWidget(CheckBox_mirevo_ScaleNewObjects_SMALL);
    loadObjectCloseGroup(scaling, CheckBox_Selected_ImageScaling);
    // This box is kept in a member, while the four before it are locals, so other methods of the
    // form can reach it directly, for example to hide or enable it with everything inside. A local
    // box can later be found only through the widget tree or through a control it holds.
    GroupBox_ImageWorldAspectRatio = CommandEditorGroup(
        QStringLiteral("GroupBox_ImageWorldAspectRatio"), QStringLiteral("Base aspect ratio"), TabSheet_Basic,
        &CheckBox_Selected_ImageWorldAspectRatio, QStringLiteral("CheckBox_Selected_ImageWorldAspectRatio"));
    MouseUpDownEdit_ImageWorldAspectRatio = CommandEditorNamed(new TMouseUpDownEdit(GroupBox_ImageWorldAspectRatio),
                                                               QStringLiteral("MouseUpDownEdit_ImageWorldAspectRatio"));
    GroupBox_ImageWorldAspectRatio->layout()->addWidget(MouseUpDownEdit_ImageWorldAspectRatio);
    loadObjectCloseGroup(GroupBox_ImageWorldAspectRatio, CheckBox_Selected_ImageWorldAspectRatio);
    // The order of this list is the order on the page, whatever the order of creation above. The
    // casts give the braced list one element type, which the range-for needs to deduce it.
    for (QWidget* group :
         {static_cast<QWidget*>(visibility), static_cast<QWidget*>(heads), static_cast<QWidget*>(preload),
          static_cast<QWidget*>(scaling), static_cast<QWidget*>(GroupBox_ImageWorldAspectRatio)})
        basics->addWidget(group);
    // The stretch takes the spare height, which keeps the groups together at the top. A box layout
    // places its items in the order they were added, so a group added after this call would end up
    // at the bottom of the page.
    basics->addStretch(1);
    // currentIndexChanged also fires when code changes the index, and when the first item goes
    // into the empty list (-1 to 0), so filling the combo reaches this handler unless its signals
    // are blocked. The lambda leaves out the index argument, which Qt allows, and passing the form
    // as context ends the connection when the form is destroyed.
    connect(ComboBox_MultiheadVisibility, &QComboBox::currentIndexChanged, this,
            [this] { ComboBox_MultiheadVisibilityChange(); });
    // textChanged fires on each keystroke and also on setText from code, so the handler meets
    // half-typed lists and runs while the field is being filled, unless signals are blocked.
    connect(Edit_HeadsToLoadList, &QLineEdit::textChanged, this, [this] { Edit_HeadsToLoadListChange(); });
    // editingFinished comes on Return or when the field loses focus, not per keystroke, so the
    // handler is not run on a half-typed number. The connection also shows that TMouseUpDownEdit
    // is a QLineEdit.
    connect(MouseUpDownEdit_PreloadTime, &QLineEdit::editingFinished, this,
            [this] { MouseUpDownEdit_PreloadTimeExit(); });
    // The two scaling boxes exclude each other.
    connect(CheckBox_mirevo_ScaleNewObjects_BIG, &QCheckBox::clicked, this,
            [this](bool On) { loadObjectSetChecked(CheckBox_mirevo_ScaleNewObjects_SMALL, !On); });
    // The mirror of the connection above. Passing !On instead of false means one of the two boxes
    // is on after a click: unticking "Touch from inside" ticks "Touch from outside". clicked is
    // sent for user clicks and not for setChecked, so the two handlers do not trigger each other,
    // and loading values does not run them.
    connect(CheckBox_mirevo_ScaleNewObjects_SMALL, &QCheckBox::clicked, this,
            [this](bool On) { loadObjectSetChecked(CheckBox_mirevo_ScaleNewObjects_BIG, !On); });

    // ---- Type
    TabSheet_ObjectParameters = CommandEditorPage(QStringLiteral("TabSheet_ObjectParameters"));
    // The row is created without a parent and handed to the page's own layout below. A QHBoxLayout
    // constructed on the page would clash with the vertical layout the page already has, since a
    // widget holds one layout.
    auto* typeRow = new QHBoxLayout;
    PageControl_LayoutType =
        CommandEditorNamed(new QTabWidget(TabSheet_ObjectParameters), QStringLiteral("PageControl_LayoutType"));
    // The layout tabs do not sit in a CommandEditorGroup box, so their selected check box is made
    // by hand, with the usual hint text, and there is no close call for it. Factor 1 in the row
    // gives the tabs the spare width; the check box keeps its own width at the top edge.
    CheckBox_Selected_LayoutType = CommandEditorNamed(new QCheckBox(QStringLiteral(" "), TabSheet_ObjectParameters),
                                                      QStringLiteral("CheckBox_Selected_LayoutType"));
    CheckBox_Selected_LayoutType->setToolTip(cCommandEditorSelectedHint);
    typeRow->addWidget(PageControl_LayoutType, 1);
    typeRow->addWidget(CheckBox_Selected_LayoutType, 0, Qt::AlignTop);
    // addLayout makes the page's layout the parent of the row. Both widgets in the row already
    // have the page as their parent, so only the layout changes owner here.
    static_cast<QVBoxLayout*>(TabSheet_ObjectParameters->layout())->addLayout(typeRow);

    // The three form pages are completed first and become tabs at the end of the method, where
    // addTab reparents them into the tab control. The groups on them can therefore be laid out
    // without any tab signal being sent.
    TabSheet_Form_Image = CommandEditorPage(QStringLiteral("TabSheet_Form_Image"));
    GroupBox_ZImage =
        CommandEditorGroup(QStringLiteral("GroupBox_ZImage"), QStringLiteral("Z-image"), TabSheet_Form_Image,
                           &CheckBox_Selected_ZImage, QStringLiteral("CheckBox_Selected_ZImage"));
    GroupBox_ZImage->setToolTip(QStringLiteral("The Z-image modifies the Z-coordinates of the basic-form."));
    Edit_ZImagefile = CommandEditorNamed(new QLineEdit(GroupBox_ZImage), QStringLiteral("Edit_ZImagefile"));
    GroupBox_ZImage->layout()->addWidget(Edit_ZImagefile);
    loadObjectCloseGroup(GroupBox_ZImage, CheckBox_Selected_ZImage);
    // The selected box of this group is called Appearance, not BasicForm. Group names and
    // selected-box names do not always match in this form, so take the pairing from the call that
    // creates the group, not from the name.
    GroupBox_BasicForm =
        CommandEditorGroup(QStringLiteral("GroupBox_BasicForm"), QStringLiteral("Basic Form"), TabSheet_Form_Image,
                           &CheckBox_Selected_Appearance, QStringLiteral("CheckBox_Selected_Appearance"));
    ComboBox_BasicForm = CommandEditorNamed(new QComboBox(GroupBox_BasicForm), QStringLiteral("ComboBox_BasicForm"));
    GroupBox_BasicForm->layout()->addWidget(ComboBox_BasicForm);
    loadObjectCloseGroup(GroupBox_BasicForm, CheckBox_Selected_Appearance);
    TabSheet_Form_Image->layout()->addWidget(GroupBox_ZImage);
    TabSheet_Form_Image->layout()->addWidget(GroupBox_BasicForm);
    static_cast<QVBoxLayout*>(TabSheet_Form_Image->layout())->addStretch(1);
    // Registration needs the finished edit, so it comes after creation. The file edits of the
    // other pages are passed to the same method, one call per edit.
    RegisterFileDropEdit(Edit_ZImagefile);

    TabSheet_Form_Text = CommandEditorPage(QStringLiteral("TabSheet_Form_Text"));
    auto* content =
        CommandEditorGroup(QStringLiteral("GroupBox_Text_Content"), QStringLiteral("Text"), TabSheet_Form_Text,
                           &CheckBox_Selected_Text_Content, QStringLiteral("CheckBox_Selected_Text_Content"));
    Memo_Text_Content = CommandEditorNamed(new QPlainTextEdit(content), QStringLiteral("Memo_Text_Content"));
    // A text edit grows into whatever height it is offered. The cap of 70 pixels leaves room on
    // the page for the four groups below it.
    Memo_Text_Content->setMaximumHeight(70);
    content->layout()->addWidget(Memo_Text_Content);
    loadObjectCloseGroup(content, CheckBox_Selected_Text_Content);
    // Another pair whose names differ: the selected box of the file name group is
    // CheckBox_Selected_Text_FilenameURLXML.
    auto* source = CommandEditorGroup(QStringLiteral("GroupBox_TextSource_FileNameURL"), QStringLiteral("Filename/URL"),
                                      TabSheet_Form_Text, &CheckBox_Selected_Text_FilenameURLXML,
                                      QStringLiteral("CheckBox_Selected_Text_FilenameURLXML"));
    Edit_TextSource_FileNameURL =
        CommandEditorNamed(new QLineEdit(source), QStringLiteral("Edit_TextSource_FileNameURL"));
    source->layout()->addWidget(Edit_TextSource_FileNameURL);
    loadObjectCloseGroup(source, CheckBox_Selected_Text_FilenameURLXML);
    auto* font = CommandEditorGroup(QStringLiteral("GroupBox_Text_Font"), QStringLiteral("Font"), TabSheet_Form_Text,
                                    &CheckBox_Selected_Text_Font, QStringLiteral("CheckBox_Selected_Text_Font"));
    // Object name and member name differ here: the member is a plain line edit called
    // Edit_Text_FontName, but a lookup by object name has to ask for scFontComboBox_Font. The size
    // field below is likewise a spin box with the object name scFontSizeComboBox_Font.
    Edit_Text_FontName = CommandEditorNamed(new QLineEdit(font), QStringLiteral("scFontComboBox_Font"));
    SpinEdit_Text_FontSize = CommandEditorNamed(new QSpinBox(font), QStringLiteral("scFontSizeComboBox_Font"));
    // A new spin box holds 0, so setting a minimum of 1 moves it to 1 at once. A size of 0 set
    // later would likewise be shown and read back as 1.
    SpinEdit_Text_FontSize->setRange(1, 1000);
    ComboBox_Text_Type = CommandEditorNamed(new QComboBox(font), QStringLiteral("ComboBox_Text_Type"));
    // An explicit hide() outlasts showing the parent, so this combo stays out of sight when the
    // page opens, and the layout gives it no room. The member still points to a real control that
    // can be filled and read.
    ComboBox_Text_Type->hide();
    font->layout()->addWidget(Edit_Text_FontName);
    font->layout()->addWidget(SpinEdit_Text_FontSize);
    font->layout()->addWidget(ComboBox_Text_Type);
    loadObjectCloseGroup(font, CheckBox_Selected_Text_Font);
    auto* textType =
        CommandEditorGroup(QStringLiteral("GroupBox_Text_Type"), QStringLiteral("Layout"), TabSheet_Form_Text,
                           &CheckBox_Selected_Text_Type, QStringLiteral("CheckBox_Selected_Text_Type"));
    SpinEdit_Text_ScalingType = CommandEditorNamed(new QSpinBox(textType), QStringLiteral("SpinEdit_Text_ScalingType"));
    // 0 is a valid entry with its own meaning, automatic scaling, so the range has to start there
    // and not at 1. Without the call the upper limit would be the spin box default of 99, and a
    // stored 200 would come back as 99.
    SpinEdit_Text_ScalingType->setRange(0, 10000);
    SpinEdit_Text_ScalingType->setToolTip(QStringLiteral("Text scaling (0 = Auto, 1 = 1line, 2=lines...)"));
    ComboBox_Text_SurfaceFontTextAlignment_X =
        CommandEditorNamed(new QComboBox(textType), QStringLiteral("ComboBox_Text_SurfaceFontTextAlignment_X"));
    ComboBox_Text_SurfaceFontTextAlignment_Y =
        CommandEditorNamed(new QComboBox(textType), QStringLiteral("ComboBox_Text_SurfaceFontTextAlignment_Y"));
    CheckBox_Text_NOT_CharactersOnly =
        loadObjectCheck(QStringLiteral("CheckBox_Text_NOT_CharactersOnly"), QStringLiteral("Full alphabet"), textType);
    // Four controls share this group and so share one selected box: the scaling, both alignments
    // and the alphabet option are marked together, not one by one. The casts are needed because
    // the list mixes spin box, combo boxes and check box.
    for (QWidget* w : {static_cast<QWidget*>(SpinEdit_Text_ScalingType),
                       static_cast<QWidget*>(ComboBox_Text_SurfaceFontTextAlignment_X),
                       static_cast<QWidget*>(ComboBox_Text_SurfaceFontTextAlignment_Y),
                       static_cast<QWidget*>(CheckBox_Text_NOT_CharactersOnly)})
        textType->layout()->addWidget(w);
    loadObjectCloseGroup(textType, CheckBox_Selected_Text_Type);
    auto* parsing =
        CommandEditorGroup(QStringLiteral("GroupBox_Text_Parsing"), QStringLiteral("Parser"), TabSheet_Form_Text,
                           &CheckBox_Selected_Text_Parsing, QStringLiteral("CheckBox_Selected_Text_Parsing"));
    // Two independent options under one selected box. Unlike the scaling pair on the Basics page,
    // no connection ties them together here, so this method lets both be on or both be off.
    CheckBox_Font_XMLParser_Enabled =
        loadObjectCheck(QStringLiteral("CheckBox_Font_XMLParser_Enabled"), QStringLiteral("XML parsing"), parsing);
    CheckBox_Font_Parser_Enabled =
        loadObjectCheck(QStringLiteral("CheckBox_Font_Parser_Enabled"), QStringLiteral("Render parsing"), parsing);
    parsing->layout()->addWidget(CheckBox_Font_XMLParser_Enabled);
    parsing->layout()->addWidget(CheckBox_Font_Parser_Enabled);
    loadObjectCloseGroup(parsing, CheckBox_Selected_Text_Parsing);
    for (QWidget* w : {static_cast<QWidget*>(content), static_cast<QWidget*>(source), static_cast<QWidget*>(font),
                       static_cast<QWidget*>(textType), static_cast<QWidget*>(parsing)})
        TabSheet_Form_Text->layout()->addWidget(w);
    static_cast<QVBoxLayout*>(TabSheet_Form_Text->layout())->addStretch(1);
    // The memo reports changes from code as well as from typing, so setting its text while the
    // form is filled also reaches the handler unless signals are blocked.
    connect(Memo_Text_Content, &QPlainTextEdit::textChanged, this, [this] { Memo_Text_ContentChange(); });

    TabSheet_Form_3DModel = CommandEditorPage(QStringLiteral("TabSheet_Form_3DModel"));
    auto* model =
        CommandEditorGroup(QStringLiteral("GroupBox_3DModel_File"), QStringLiteral("File"), TabSheet_Form_3DModel,
                           &CheckBox_Selected_3DModel_File, QStringLiteral("CheckBox_Selected_3DModel_File"));
    Edit_3DModel_File = CommandEditorNamed(new QLineEdit(model), QStringLiteral("Edit_3DModel_File"));
    model->layout()->addWidget(Edit_3DModel_File);
    loadObjectCloseGroup(model, CheckBox_Selected_3DModel_File);
    auto* blends = CommandEditorGroup(QStringLiteral("GroupBox_BlendModels"), QStringLiteral("Blend models"),
                                      TabSheet_Form_3DModel, &CheckBox_Selected_3DModel_Blend_Count,
                                      QStringLiteral("CheckBox_Selected_3DModel_Blend_Count"));
    SpinEdit_3DModel_Blend_Count =
        CommandEditorNamed(new QSpinBox(blends), QStringLiteral("SpinEdit_3DModel_Blend_Count"));
    // The maximum of 3 is enforced by the spin box: a count of 5 set from code would become 3 and
    // be read back as 3.
    SpinEdit_3DModel_Blend_Count->setRange(0, 3);
    blends->layout()->addWidget(SpinEdit_3DModel_Blend_Count);
    loadObjectCloseGroup(blends, CheckBox_Selected_3DModel_Blend_Count);
    // Hides the whole group, count field and selected box included. Both members stay valid, so
    // code that fills or reads them needs no null test because of this. The box keeps its place in
    // the page order below and would appear between the file and the blend model if it were shown
    // again.
    blends->hide();
    GroupBox_3DModel_Blend_0 = CommandEditorGroup(
        QStringLiteral("GroupBox_3DModel_Blend_0"), QStringLiteral("Blend model[0]"), TabSheet_Form_3DModel,
        &CheckBox_Selected_3DModel_Blend_0, QStringLiteral("CheckBox_Selected_3DModel_Blend_0"));
    Edit_3DModel_Blend_0 =
        CommandEditorNamed(new QLineEdit(GroupBox_3DModel_Blend_0), QStringLiteral("Edit_3DModel_Blend_0"));
    GroupBox_3DModel_Blend_0->layout()->addWidget(Edit_3DModel_Blend_0);
    loadObjectCloseGroup(GroupBox_3DModel_Blend_0, CheckBox_Selected_3DModel_Blend_0);
    // The group and its selected box are spelled ThreedeeModel while one of the two options inside
    // is spelled ThreeDeeModel. Object names are compared case-sensitively, so a lookup must copy
    // the spelling of the control it wants.
    auto* options = CommandEditorGroup(QStringLiteral("GroupBox_ThreedeeModel_Options"), QStringLiteral("Options"),
                                       TabSheet_Form_3DModel, &CheckBox_Selected_ThreedeeModel_Options,
                                       QStringLiteral("CheckBox_Selected_ThreedeeModel_Options"));
    CheckBox_ThreedeeModel_Options_Autoscale =
        loadObjectCheck(QStringLiteral("CheckBox_ThreedeeModel_Options_Autoscale"),
                        QStringLiteral("Auto scale (to standard size 1)"), options);
    CheckBox_ThreeDeeModel_Options_LoadTextures =
        loadObjectCheck(QStringLiteral("CheckBox_ThreeDeeModel_Options_LoadTextures"),
                        QStringLiteral("Load textures (of model)"), options);
    options->layout()->addWidget(CheckBox_ThreedeeModel_Options_Autoscale);
    options->layout()->addWidget(CheckBox_ThreeDeeModel_Options_LoadTextures);
    loadObjectCloseGroup(options, CheckBox_Selected_ThreedeeModel_Options);
    // This selected box belongs to no group and is put into no layout; it exists as a hidden child
    // of the page. Showing it would need a layout place too, as it would otherwise lie at the
    // page's top left corner over other controls.
    CheckBox_Selected_ThreedeeModel_Normals =
        CommandEditorNamed(new QCheckBox(QStringLiteral(" "), TabSheet_Form_3DModel),
                           QStringLiteral("CheckBox_Selected_ThreedeeModel_Normals"));
    CheckBox_Selected_ThreedeeModel_Normals->hide();
    // The hidden blend count group is in the list as well, so it has a parent layout and a fixed
    // place. A hidden widget takes no room, so the page shows no gap for it.
    for (QWidget* w : {static_cast<QWidget*>(model), static_cast<QWidget*>(blends),
                       static_cast<QWidget*>(GroupBox_3DModel_Blend_0), static_cast<QWidget*>(options)})
        TabSheet_Form_3DModel->layout()->addWidget(w);
    static_cast<QVBoxLayout*>(TabSheet_Form_3DModel->layout())->addStretch(1);
    RegisterFileDropEdit(Edit_3DModel_File);
    RegisterFileDropEdit(Edit_3DModel_Blend_0);

    // The order of these calls fixes the tab index: Image is 0, Text is 1 and 3D-Model is 2. Code
    // that sets or reads the current index depends on these numbers, so inserting a tab in front
    // shifts the ones behind it.
    PageControl_LayoutType->addTab(TabSheet_Form_Image, QStringLiteral("Image"));
    PageControl_LayoutType->addTab(TabSheet_Form_Text, QStringLiteral("Text"));
    PageControl_LayoutType->addTab(TabSheet_Form_3DModel, QStringLiteral("3D-Model"));
    // Only the user's click picks the layout: restoring the remembered page
    // or the display pass switching it must not.
    connect(PageControl_LayoutType, &QTabWidget::tabBarClicked, this, [this](int Index) {
        // The signal carries -1 when the press lands on the bar beside the tabs. Without this
        // return the handler below would run although no tab was picked, and a click on empty
        // space would count as a choice of layout.
        if (Index < 0) return;
        {
            // Holds back the tab control's own signals during the switch, so listeners on
            // currentChanged hear nothing of it. The page still changes, because the inner tab bar
            // is a separate object and is not blocked. The inner braces end the blocker before the
            // handler runs, so the handler works with signals on again.
            const QSignalBlocker block(PageControl_LayoutType);
            // The click signal arrives before the bar itself has switched. With Image (0) open and
            // a press on 3D-Model (2), Index is 2 while currentIndex() still gives 0. The handler
            // below gets no argument, so the control has to be on the clicked tab before it is
            // called.
            PageControl_LayoutType->setCurrentIndex(Index);
        }
        // Runs for a click on the tab that is already open too, where currentChanged would stay
        // silent. That lets the user confirm the visible page as the layout.
        PageControl_LayoutTypeChange();
    });
}

// Builds the Textures page in a fixed order: the empty tab control and the mask count first, then
// the two helpers that create the tab pages, then the tabs, and last the tab-change handler. The
// helpers fill the page members that addTab needs; with a null page addTab adds nothing, and the
// later tabs would slide to lower indexes.
void TForm_MirevoObjectLoadObjectCommandEditor::BuildTexturesPage() {
    TabSheet_Textures = CommandEditorPage(QStringLiteral("TabSheet_Textures"));
    auto* page = static_cast<QVBoxLayout*>(TabSheet_Textures->layout());
    PageControl_Textures =
        CommandEditorNamed(new QTabWidget(TabSheet_Textures), QStringLiteral("PageControl_Textures"));
    // Factor 1 gives the spare height to the tab control. The mask count group is added without a
    // factor, so it stays at its natural height below the tabs.
    page->addWidget(PageControl_Textures, 1);
    auto* count = CommandEditorGroup(QStringLiteral("GroupBox_ShaderMasksCount"), QStringLiteral("Additional masks"),
                                     TabSheet_Textures, &CheckBox_Selected_ShaderMasksCount,
                                     QStringLiteral("CheckBox_Selected_ShaderMasksCount"));
    SpinEdit_ShaderMasksCount = CommandEditorNamed(new QSpinBox(count), QStringLiteral("SpinEdit_ShaderMasksCount"));
    // The count covers masks beyond the three fixed tabs. By the label next to it they start at
    // Mask[3], so 2 stands for Mask[3] and Mask[4], and 0 for none beyond the tabs.
    SpinEdit_ShaderMasksCount->setRange(0, 8);
    count->layout()->addWidget(SpinEdit_ShaderMasksCount);
    count->layout()->addWidget(new QLabel(QStringLiteral("number of additional masks (Mask[3++])"), count));
    loadObjectCloseGroup(count, CheckBox_Selected_ShaderMasksCount);
    page->addWidget(count);
    // valueChanged also reports values set from code, so loading a count different from the one
    // shown reaches the handler unless signals are blocked. Setting the same count again sends
    // nothing.
    connect(SpinEdit_ShaderMasksCount, &QSpinBox::valueChanged, this, [this] { SpinEdit_ShaderMasksCountChange(); });
    // The image tab has its own set of controls, while both mask tabs share one panel. That is why
    // there are two helpers for three tabs.
    BuildTexturesImageTab();
    BuildTexturesMaskPanel();

    // The tab index equals the number in the caption: 0 for the image, 1 and 2 for the masks. Keep
    // the order if any code takes the current tab as a texture level.
    PageControl_Textures->addTab(TabSheet_LoadImage_Image, QStringLiteral("Image[0]"));
    PageControl_Textures->addTab(TabSheet_LoadImage_Mask_1, QStringLiteral("Mask[1]"));
    PageControl_Textures->addTab(TabSheet_LoadImage_Mask_2, QStringLiteral("Mask[2]"));
    // Connected after the tabs are in place. Adding the first page to an empty tab control makes
    // it current and sends currentChanged, so an earlier connection would call the handler while
    // the page is still being built.
    connect(PageControl_Textures, &QTabWidget::currentChanged, this, [this] { PageControl_Textures_TabChange(); });
}

// The Image[0] tab: type, file, render target, sizes, formats, alpha, aspect,
// texture of another object and the name.
void TForm_MirevoObjectLoadObjectCommandEditor::BuildTexturesImageTab() {
    // A plain widget instead of CommandEditorPage: that helper already gives its page a vertical
    // layout, and a widget accepts no second one, so the grid below needs a bare widget. The
    // object name is therefore set by hand.
    TabSheet_LoadImage_Image = new QWidget;
    TabSheet_LoadImage_Image->setObjectName(QStringLiteral("TabSheet_LoadImage_Image"));
    // Two columns, with rows 0 to 10 in use. The groups that span both columns are type (0), file
    // (1), render target size (4), aspect ratio (7), image settings (8), foreign texture (9) and
    // description (10); rows 2, 3, 5 and 6 hold two cells side by side. Places are given as
    // numbers at each addWidget, so moving a group means checking that its new cells are free.
    auto* grid = new QGridLayout(TabSheet_LoadImage_Image);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(2);
    GroupBox_ImageType =
        CommandEditorGroup(QStringLiteral("GroupBox_ImageType"), QStringLiteral("Type"), TabSheet_LoadImage_Image,
                           &CheckBox_Selected_Image_TextureType, QStringLiteral("CheckBox_Selected_Image_TextureType"));
    // The four type boxes and the anti-aliasing list share one selected box. No signal of these
    // boxes is connected in this method.
    CheckBox_ImageIsImage = loadObjectCheck(QStringLiteral("CheckBox_ImageIsImage"), QStringLiteral("Image - enhanced"),
                                            GroupBox_ImageType);
    CheckBox_ImageIsDirectImage = loadObjectCheck(QStringLiteral("CheckBox_ImageIsDirectImage"),
                                                  QStringLiteral("Image - direct"), GroupBox_ImageType);
    CheckBox_ImageIsVideo =
        loadObjectCheck(QStringLiteral("CheckBox_ImageIsVideo"), QStringLiteral("Video"), GroupBox_ImageType);
    CheckBox_ImageIsRendertarget = loadObjectCheck(QStringLiteral("CheckBox_ImageIsRendertarget"),
                                                   QStringLiteral("Rendertarget"), GroupBox_ImageType);
    ComboBox_Image_AntiAliasingType =
        CommandEditorNamed(new QComboBox(GroupBox_ImageType), QStringLiteral("ComboBox_Image_AntiAliasingType"));
    ComboBox_Image_AntiAliasingType->setToolTip(
        QStringLiteral("Type of Anti Aliasing to be used (if globally enabled)"));
    for (QWidget* w :
         {static_cast<QWidget*>(CheckBox_ImageIsImage), static_cast<QWidget*>(CheckBox_ImageIsDirectImage),
          static_cast<QWidget*>(CheckBox_ImageIsVideo), static_cast<QWidget*>(CheckBox_ImageIsRendertarget),
          static_cast<QWidget*>(ComboBox_Image_AntiAliasingType)})
        GroupBox_ImageType->layout()->addWidget(w);
    loadObjectCloseGroup(GroupBox_ImageType, CheckBox_Selected_Image_TextureType);
    grid->addWidget(GroupBox_ImageType, 0, 0, 1, 2);

    GroupBox_Imagefile =
        CommandEditorGroup(QStringLiteral("GroupBox_Imagefile"), QStringLiteral("Imagefile"), TabSheet_LoadImage_Image,
                           &CheckBox_Selected_ImageFile, QStringLiteral("CheckBox_Selected_ImageFile"));
    Edit_Imagefile = CommandEditorNamed(new QLineEdit(GroupBox_Imagefile), QStringLiteral("Edit_Imagefile"));
    Edit_Imagefile->setToolTip(
        QStringLiteral("Change file by dragging from explorer. Show file in explorer by double-clicking here..."));
    Button_BrowseImagefile = CommandEditorNamed(new QPushButton(QStringLiteral("..."), GroupBox_Imagefile),
                                                QStringLiteral("Button_BrowseImagefile"));
    // The fixed width keeps the button small, so the file name edit gets the rest of the row.
    Button_BrowseImagefile->setFixedWidth(28);
    GroupBox_Imagefile->layout()->addWidget(Edit_Imagefile);
    GroupBox_Imagefile->layout()->addWidget(Button_BrowseImagefile);
    loadObjectCloseGroup(GroupBox_Imagefile, CheckBox_Selected_ImageFile);
    grid->addWidget(GroupBox_Imagefile, 1, 0, 1, 2);
    RegisterFileDropEdit(Edit_Imagefile);
    // Reacts when the edit is left or Return is pressed, not per keystroke, so the handler does
    // not see a path that is only half typed. setText from code does not send this signal, so a
    // path set by code needs its own call to the handler if the same reaction is wanted.
    connect(Edit_Imagefile, &QLineEdit::editingFinished, this, [this] { Edit_ImagefileExit(); });
    // Both info labels are created without text and placed side by side, the original image on the
    // left and the actual one on the right. They belong to the page, not to the file group, so
    // hiding that group leaves them visible.
    Label_ImageOriginal_Infos =
        CommandEditorNamed(new QLabel(TabSheet_LoadImage_Image), QStringLiteral("Label_ImageOriginal_Infos"));
    Label_ImageActualInfos =
        CommandEditorNamed(new QLabel(TabSheet_LoadImage_Image), QStringLiteral("Label_ImageActualInfos"));
    grid->addWidget(Label_ImageOriginal_Infos, 2, 0);
    grid->addWidget(Label_ImageActualInfos, 2, 1);

    // The caption says Videostream while the member and object names say Rendertarget. Someone who
    // starts from the visible text has to search for the caption, not for the name.
    GroupBox_Image_Rendertarget = CommandEditorGroup(
        QStringLiteral("GroupBox_Image_Rendertarget"), QStringLiteral("Videostream"), TabSheet_LoadImage_Image,
        &CheckBox_Selected_Image_Rendertarget, QStringLiteral("CheckBox_Selected_Image_Rendertarget"));
    ComboBox_Image_Rendertarget_Format = CommandEditorNamed(new QComboBox(GroupBox_Image_Rendertarget),
                                                            QStringLiteral("ComboBox_Image_Rendertarget_Format"));
    GroupBox_Image_Rendertarget->layout()->addWidget(ComboBox_Image_Rendertarget_Format);
    loadObjectCloseGroup(GroupBox_Image_Rendertarget, CheckBox_Selected_Image_Rendertarget);
    grid->addWidget(GroupBox_Image_Rendertarget, 3, 0);

    GroupBox_ImageRendertargetSizeSettings = CommandEditorGroup(
        QStringLiteral("GroupBox_ImageRendertargetSizeSettings"), QStringLiteral("Rendertarget size settings"),
        TabSheet_LoadImage_Image, &CheckBox_Selected_RendertargetSizeSettings,
        QStringLiteral("CheckBox_Selected_RendertargetSizeSettings"));
    CheckBox_ImageRendertarget_DefaultSize =
        loadObjectCheck(QStringLiteral("CheckBox_ImageRendertarget_DefaultSize"), QStringLiteral("Default size"),
                        GroupBox_ImageRendertargetSizeSettings);
    CheckBox_ImageRendertarget_SizeOfBackbuffer =
        loadObjectCheck(QStringLiteral("CheckBox_ImageRendertarget_SizeOfBackbuffer"), QStringLiteral("Screen size"),
                        GroupBox_ImageRendertargetSizeSettings);
    CheckBox_ImageRendertarget_ManualSize =
        loadObjectCheck(QStringLiteral("CheckBox_ImageRendertarget_ManualSize"), QStringLiteral("Manual size"),
                        GroupBox_ImageRendertargetSizeSettings);
    MouseUpDownEdit_ImageRendertarget_ManualSize_X =
        CommandEditorNamed(new TMouseUpDownEdit(GroupBox_ImageRendertargetSizeSettings),
                           QStringLiteral("MouseUpDownEdit_ImageRendertarget_ManualSize_X"));
    MouseUpDownEdit_ImageRendertarget_ManualSize_Y =
        CommandEditorNamed(new TMouseUpDownEdit(GroupBox_ImageRendertargetSizeSettings),
                           QStringLiteral("MouseUpDownEdit_ImageRendertarget_ManualSize_Y"));
    // The three size modes and the two manual values form one setting with one selected box. X
    // comes before Y, and the order in this list is the order shown.
    for (QWidget* w : {static_cast<QWidget*>(CheckBox_ImageRendertarget_DefaultSize),
                       static_cast<QWidget*>(CheckBox_ImageRendertarget_SizeOfBackbuffer),
                       static_cast<QWidget*>(CheckBox_ImageRendertarget_ManualSize),
                       static_cast<QWidget*>(MouseUpDownEdit_ImageRendertarget_ManualSize_X),
                       static_cast<QWidget*>(MouseUpDownEdit_ImageRendertarget_ManualSize_Y)})
        GroupBox_ImageRendertargetSizeSettings->layout()->addWidget(w);
    loadObjectCloseGroup(GroupBox_ImageRendertargetSizeSettings, CheckBox_Selected_RendertargetSizeSettings);
    grid->addWidget(GroupBox_ImageRendertargetSizeSettings, 4, 0, 1, 2);

    // A bare panel around the depth buffer and motion blur groups, so that one call on the panel
    // shows or hides both, and both fit into one grid cell. Its zero margins keep the groups in
    // line with their neighbours.
    Panel_Settings_Rendertarget =
        CommandEditorNamed(new QWidget(TabSheet_LoadImage_Image), QStringLiteral("Panel_Settings_Rendertarget"));
    auto* rtRow = new QHBoxLayout(Panel_Settings_Rendertarget);
    rtRow->setContentsMargins(0, 0, 0, 0);
    auto* depth =
        CommandEditorGroup(QStringLiteral("GroupBox_Image_Rendertarget_Depth_Buffer"), QStringLiteral("Depth buffer"),
                           Panel_Settings_Rendertarget, &CheckBox_Selected_Image_Rendertarget_Depth_Buffer,
                           QStringLiteral("CheckBox_Selected_Image_Rendertarget_Depth_Buffer"));
    ComboBox_Image_Rendertarget_Depth_Buffer_Format =
        CommandEditorNamed(new QComboBox(depth), QStringLiteral("ComboBox_Image_Rendertarget_Depth_Buffer_Format"));
    depth->layout()->addWidget(ComboBox_Image_Rendertarget_Depth_Buffer_Format);
    loadObjectCloseGroup(depth, CheckBox_Selected_Image_Rendertarget_Depth_Buffer);
    auto* blur =
        CommandEditorGroup(QStringLiteral("GroupBox_Image_Rendertarget_MotionBlur"), QStringLiteral("Motion blur"),
                           Panel_Settings_Rendertarget, &CheckBox_Selected_Image_Rendertarget_MotionBlur,
                           QStringLiteral("CheckBox_Selected_Image_Rendertarget_MotionBlur"));
    ComboBox_Image_Rendertarget_MotionBlur_Format =
        CommandEditorNamed(new QComboBox(blur), QStringLiteral("ComboBox_Image_Rendertarget_MotionBlur_Format"));
    blur->layout()->addWidget(ComboBox_Image_Rendertarget_MotionBlur_Format);
    loadObjectCloseGroup(blur, CheckBox_Selected_Image_Rendertarget_MotionBlur);
    rtRow->addWidget(depth);
    rtRow->addWidget(blur);
    // Placed in row 3 beside the format group, although the row 4 group was added before it. In a
    // grid the given numbers decide the place, not the order of the calls.
    grid->addWidget(Panel_Settings_Rendertarget, 3, 1);

    // The selected box is spelled CheckBox_Selected_MaximageSize, with a small i, unlike the two
    // edits. The same spelling is used in the object name string.
    GroupBox_ImageSize = CommandEditorGroup(QStringLiteral("GroupBox_ImageSize"), QStringLiteral("Max. image-size"),
                                            TabSheet_LoadImage_Image, &CheckBox_Selected_MaximageSize,
                                            QStringLiteral("CheckBox_Selected_MaximageSize"));
    MouseUpDownEdit_MaxImageWidth =
        CommandEditorNamed(new TMouseUpDownEdit(GroupBox_ImageSize), QStringLiteral("MouseUpDownEdit_MaxImageWidth"));
    MouseUpDownEdit_MaxImageHeight =
        CommandEditorNamed(new TMouseUpDownEdit(GroupBox_ImageSize), QStringLiteral("MouseUpDownEdit_MaxImageHeight"));
    GroupBox_ImageSize->layout()->addWidget(MouseUpDownEdit_MaxImageWidth);
    GroupBox_ImageSize->layout()->addWidget(MouseUpDownEdit_MaxImageHeight);
    loadObjectCloseGroup(GroupBox_ImageSize, CheckBox_Selected_MaximageSize);
    grid->addWidget(GroupBox_ImageSize, 5, 0);

    GroupBox_ImageTextureFieldSize = CommandEditorGroup(
        QStringLiteral("GroupBox_ImageTextureFieldSize"), QStringLiteral("Texture size"), TabSheet_LoadImage_Image,
        &CheckBox_Selected_ImageTextures, QStringLiteral("CheckBox_Selected_ImageTextures"));
    ComboBox_ImageTextureFieldSize = CommandEditorNamed(new QComboBox(GroupBox_ImageTextureFieldSize),
                                                        QStringLiteral("ComboBox_ImageTextureFieldSize"));
    GroupBox_ImageTextureFieldSize->layout()->addWidget(ComboBox_ImageTextureFieldSize);
    loadObjectCloseGroup(GroupBox_ImageTextureFieldSize, CheckBox_Selected_ImageTextures);
    grid->addWidget(GroupBox_ImageTextureFieldSize, 5, 1);
    // activated is sent when the user picks an entry, even the one already chosen, and not when
    // code changes the index. So loading the form does not run this handler, in contrast to the
    // visibility list on the Basics page. The index is passed on, which spares the handler asking
    // the control for it.
    connect(ComboBox_ImageTextureFieldSize, &QComboBox::activated, this,
            [this](int Index) { ComboBox_ImageTextureFieldSizeChange(Index); });

    GroupBox_ImageNumberOfSubQuaders =
        CommandEditorGroup(QStringLiteral("GroupBox_ImageNumberOfSubQuaders"), QStringLiteral("Vertexes per texture"),
                           TabSheet_LoadImage_Image, &CheckBox_Selected_ImageNumberOfSubQuaders,
                           QStringLiteral("CheckBox_Selected_ImageNumberOfSubQuaders"));
    GroupBox_ImageNumberOfSubQuaders->setToolTip(
        QStringLiteral("Number of sub-quaders per texture-field (Default = 1):\r\nIncrease this values to get smoother "
                       "lights and morphings,\r\nbut for the cost of performance."));
    SpinEdit_QuadersPerTexturefieldX = CommandEditorNamed(new QSpinBox(GroupBox_ImageNumberOfSubQuaders),
                                                          QStringLiteral("SpinEdit_QuadersPerTexturefieldX"));
    SpinEdit_QuadersPerTexturefieldY = CommandEditorNamed(new QSpinBox(GroupBox_ImageNumberOfSubQuaders),
                                                          QStringLiteral("SpinEdit_QuadersPerTexturefieldY"));
    // A new spin box ends at 99. With that limit a stored count of 250 would be shown as 99 and
    // read back as 99, so both directions get the wide range before any value is set.
    for (QSpinBox* spin : {SpinEdit_QuadersPerTexturefieldX, SpinEdit_QuadersPerTexturefieldY}) {
        // The command's own range: a narrower one would rewrite a larger
        // stored count that nobody edited.
        spin->setRange(0, 100000);
        GroupBox_ImageNumberOfSubQuaders->layout()->addWidget(spin);
    }
    loadObjectCloseGroup(GroupBox_ImageNumberOfSubQuaders, CheckBox_Selected_ImageNumberOfSubQuaders);
    grid->addWidget(GroupBox_ImageNumberOfSubQuaders, 6, 0);

    GroupBox_MipmapLevels_Image = CommandEditorGroup(
        QStringLiteral("GroupBox_MipmapLevels_Image"), QStringLiteral("Mipmap levels"), TabSheet_LoadImage_Image,
        &CheckBox_Selected_ImageMipmapCount, QStringLiteral("CheckBox_Selected_ImageMipmapCount"));
    SpinEdit_ImageMipmapCount =
        CommandEditorNamed(new QSpinBox(GroupBox_MipmapLevels_Image), QStringLiteral("SpinEdit_ImageMipmapCount"));
    // Values outside 0 to 16 are pulled to the nearer end, so 20 set from code becomes 16. The
    // mask field further down has the same limits; a change to one probably needs the other.
    SpinEdit_ImageMipmapCount->setRange(0, 16);
    GroupBox_MipmapLevels_Image->layout()->addWidget(SpinEdit_ImageMipmapCount);
    loadObjectCloseGroup(GroupBox_MipmapLevels_Image, CheckBox_Selected_ImageMipmapCount);
    grid->addWidget(GroupBox_MipmapLevels_Image, 6, 1);

    RadioGroup_ImageAspectRatio = CommandEditorGroup(
        QStringLiteral("RadioGroup_ImageAspectRatio"), QStringLiteral("Aspect ratio"), TabSheet_LoadImage_Image,
        &CheckBox_Selected_ImageAspectRatio, QStringLiteral("CheckBox_Selected_ImageAspectRatio"));
    // The button group is no widget and draws nothing; it keeps the radio buttons exclusive and
    // maps them to numbers. The box is its parent, so both are destroyed together.
    RadioGroup_ImageAspectRatio_Items = new QButtonGroup(RadioGroup_ImageAspectRatio);
    const QStringList aspects = {QStringLiteral("unchanged (original)"), QStringLiteral("fit to base aspect ratio"),
                                 QStringLiteral("quadratic"), QStringLiteral("user defined:")};
    // The list position becomes the button id: 0 unchanged, 1 base aspect ratio, 2 quadratic, 3
    // user defined. The explicit id matters, because addButton without one hands out negative
    // numbers starting at -2, and checkedId() would no longer match the list. The mask list has
    // one entry more, so its ids mean something else from 1 on.
    for (int i = 0; i < aspects.size(); ++i) {
        auto* radio = new QRadioButton(aspects[i], RadioGroup_ImageAspectRatio);
        radio->setObjectName(QStringLiteral("RadioGroup_ImageAspectRatio_Item%1").arg(i));
        RadioGroup_ImageAspectRatio_Items->addButton(radio, i);
        RadioGroup_ImageAspectRatio->layout()->addWidget(radio);
    }
    // Needs the loop to be finished, since button(0) is null until id 0 has been added. Starting
    // with a checked button means checkedId() gives 0 and not -1 before any value is loaded.
    RadioGroup_ImageAspectRatio_Items->button(0)->setChecked(true);
    MouseUpDownEdit_UserImageAspectRatio = CommandEditorNamed(new TMouseUpDownEdit(RadioGroup_ImageAspectRatio),
                                                              QStringLiteral("MouseUpDownEdit_UserImageAspectRatio"));
    // Added straight after the last radio button, so the field stands next to "user defined:", the
    // entry it belongs to. A fifth entry in the list would come between the two in meaning, so
    // keep the user defined one last.
    RadioGroup_ImageAspectRatio->layout()->addWidget(MouseUpDownEdit_UserImageAspectRatio);
    loadObjectCloseGroup(RadioGroup_ImageAspectRatio, CheckBox_Selected_ImageAspectRatio);
    grid->addWidget(RadioGroup_ImageAspectRatio, 7, 0, 1, 2);

    // Collects four groups in a small 2 by 2 grid of its own inside one cell of the page grid.
    // Showing or hiding the panel acts on alpha type, alpha file, borders and compression
    // together.
    Panel_Settings_Image =
        CommandEditorNamed(new QWidget(TabSheet_LoadImage_Image), QStringLiteral("Panel_Settings_Image"));
    auto* imageSettings = new QGridLayout(Panel_Settings_Image);
    imageSettings->setContentsMargins(0, 0, 0, 0);
    auto* alpha = CommandEditorGroup(
        QStringLiteral("GroupBox_ImageAlphaChannel"), QStringLiteral("Alpha- / texture-type"), Panel_Settings_Image,
        &CheckBox_Selected_ImageAlphaChannel, QStringLiteral("CheckBox_Selected_ImageAlphaChannel"));
    ComboBox_ImageAlphaCalcMethod =
        CommandEditorNamed(new QComboBox(alpha), QStringLiteral("ComboBox_ImageAlphaCalcMethod"));
    CheckBox_ImageMaskAlphaZeroIfNeighborPixelZero =
        loadObjectCheck(QStringLiteral("CheckBox_ImageMaskAlphaZeroIfNeighborPixelZero"),
                        QStringLiteral("A = 0 if neighbor-color 0"), alpha);
    alpha->layout()->addWidget(ComboBox_ImageAlphaCalcMethod);
    alpha->layout()->addWidget(CheckBox_ImageMaskAlphaZeroIfNeighborPixelZero);
    // The method list and the neighbour option are closed under one selected box, so they are
    // marked as a pair.
    loadObjectCloseGroup(alpha, CheckBox_Selected_ImageAlphaChannel);
    auto* alphaFile = CommandEditorGroup(QStringLiteral("GroupBox_ImageAlphaSourcefile"), QStringLiteral("Alpha-file"),
                                         Panel_Settings_Image, &CheckBox_Selected_ImageAlphaSourcefile,
                                         QStringLiteral("CheckBox_Selected_ImageAlphaSourcefile"));
    Edit_ImageAlphafile = CommandEditorNamed(new QLineEdit(alphaFile), QStringLiteral("Edit_ImageAlphafile"));
    CheckBox_ImageAlphafileModulateWithRGB = loadObjectCheck(QStringLiteral("CheckBox_ImageAlphafileModulateWithRGB"),
                                                             QStringLiteral("Modulate with image-RGB"), alphaFile);
    alphaFile->layout()->addWidget(Edit_ImageAlphafile);
    alphaFile->layout()->addWidget(CheckBox_ImageAlphafileModulateWithRGB);
    loadObjectCloseGroup(alphaFile, CheckBox_Selected_ImageAlphaSourcefile);
    RegisterFileDropEdit(Edit_ImageAlphafile);
    auto* borders = CommandEditorGroup(
        QStringLiteral("GroupBox_ImageBorders"), QStringLiteral("Border-color-mirroring"), Panel_Settings_Image,
        &CheckBox_Selected_ImageBorders, QStringLiteral("CheckBox_Selected_ImageBorders"));
    CheckBox_ImageMirrorBorderRGB =
        loadObjectCheck(QStringLiteral("CheckBox_ImageMirrorBorderRGB"), QStringLiteral("RGB"), borders);
    CheckBox_ImageMirrorBorderAlpha =
        loadObjectCheck(QStringLiteral("CheckBox_ImageMirrorBorderAlpha"), QStringLiteral("Alpha"), borders);
    // This box carries the caption "Enabled" and, by its tooltip, stands for a black border of one
    // pixel, while the two boxes before it are for mirroring the border colours. All three share
    // one selected box.
    CheckBox_ImageBordered =
        loadObjectCheck(QStringLiteral("CheckBox_ImageBordered"), QStringLiteral("Enabled"), borders);
    CheckBox_ImageBordered->setToolTip(QStringLiteral("Border this image (1 pixel black)"));
    // No casts in this list: its three members have the same pointer type already, so the element
    // type is clear.
    for (QCheckBox* box : {CheckBox_ImageMirrorBorderRGB, CheckBox_ImageMirrorBorderAlpha, CheckBox_ImageBordered})
        borders->layout()->addWidget(box);
    loadObjectCloseGroup(borders, CheckBox_Selected_ImageBorders);
    auto* compression = CommandEditorGroup(
        QStringLiteral("GroupBox_ImageTextureCompression"), QStringLiteral("Texture compression"), Panel_Settings_Image,
        &CheckBox_Selected_ImageCompressed, QStringLiteral("CheckBox_Selected_ImageCompressed"));
    CheckBox_ImageTexture_Compressed = loadObjectCheck(QStringLiteral("CheckBox_ImageTexture_Compressed"),
                                                       QStringLiteral("Use compressed format"), compression);
    compression->layout()->addWidget(CheckBox_ImageTexture_Compressed);
    loadObjectCloseGroup(compression, CheckBox_Selected_ImageCompressed);
    // The group is hidden but fully built, and the members for its option and its selected box
    // stay usable. It keeps cell (1, 1) of the panel's grid, so the border group does not move if
    // this one is shown.
    compression->hide();
    imageSettings->addWidget(alpha, 0, 0);
    imageSettings->addWidget(alphaFile, 0, 1);
    imageSettings->addWidget(borders, 1, 0);
    imageSettings->addWidget(compression, 1, 1);
    grid->addWidget(Panel_Settings_Image, 8, 0, 1, 2);

    // This group has two selected boxes, one for a relative and one for an absolute address. The
    // group call can create one of them, the relative box; the absolute box is made by hand below
    // and added like an ordinary control. At most one of the two should be on, which the two
    // connections further down see to.
    auto* another = CommandEditorGroup(QStringLiteral("GroupBox_ImageTex_FromAnotherObject"),
                                       QStringLiteral("Use texture from another object"), TabSheet_LoadImage_Image,
                                       &CheckBox_Selected_ImageTex_FromAnotherObject_Relative,
                                       QStringLiteral("CheckBox_Selected_ImageTex_FromAnotherObject_Relative"));
    // Usable right after the group call, because that call has already filled the member. The
    // tooltip tells this box apart from the absolute one, as both show no caption of their own.
    CheckBox_Selected_ImageTex_FromAnotherObject_Relative->setToolTip(
        QStringLiteral("Set relative address for all selected commands"));
    CheckBox_Selected_ImageTex_FromAnotherObject_Absolute =
        CommandEditorNamed(new QCheckBox(QStringLiteral(" "), another),
                           QStringLiteral("CheckBox_Selected_ImageTex_FromAnotherObject_Absolute"));
    CheckBox_Selected_ImageTex_FromAnotherObject_Absolute->setToolTip(
        QStringLiteral("Set absolute destination address for all selected commands"));
    SpinEdit_ImageTex_FromAnotherObject_Address =
        CommandEditorNamed(new QSpinBox(another), QStringLiteral("SpinEdit_ImageTex_FromAnotherObject_Address"));
    // Negative numbers are part of the range. A new spin box starts at 0, so without this call an
    // address of -5 would be turned into 0.
    SpinEdit_ImageTex_FromAnotherObject_Address->setRange(-300, 300);
    SpinEdit_ImageTex_FromAnotherObject_TextureLevel =
        CommandEditorNamed(new QSpinBox(another), QStringLiteral("SpinEdit_ImageTex_FromAnotherObject_TextureLevel"));
    // Levels 0 to 2 match the numbers in the tab captions: the image and the two fixed masks. The
    // additional masks are outside this range.
    SpinEdit_ImageTex_FromAnotherObject_TextureLevel->setRange(0, 2);
    Label_ImageTex_FromAnotherObject =
        CommandEditorNamed(new QLabel(another), QStringLiteral("Label_ImageTex_FromAnotherObject"));
    for (QWidget* w : {static_cast<QWidget*>(SpinEdit_ImageTex_FromAnotherObject_Address),
                       static_cast<QWidget*>(SpinEdit_ImageTex_FromAnotherObject_TextureLevel),
                       static_cast<QWidget*>(Label_ImageTex_FromAnotherObject)})
        another->layout()->addWidget(w);
    // Added before the close call, as loadObjectCloseGroup is given the relative box alone and
    // knows nothing of this one.
    another->layout()->addWidget(CheckBox_Selected_ImageTex_FromAnotherObject_Absolute);
    loadObjectCloseGroup(another, CheckBox_Selected_ImageTex_FromAnotherObject_Relative);
    // The absolute and the relative box exclude each other.
    connect(CheckBox_Selected_ImageTex_FromAnotherObject_Absolute, &QCheckBox::clicked, this, [this](bool On) {
        if (On) loadObjectSetChecked(CheckBox_Selected_ImageTex_FromAnotherObject_Relative, false);
    });
    // Unlike the scaling pair, each handler acts only when its own box is switched on. Ticking one
    // clears the other, but unticking one leaves the other alone, so both can be off. Off and off
    // is a valid state: the address is then marked for neither way of setting it.
    connect(CheckBox_Selected_ImageTex_FromAnotherObject_Relative, &QCheckBox::clicked, this, [this](bool On) {
        if (On) loadObjectSetChecked(CheckBox_Selected_ImageTex_FromAnotherObject_Absolute, false);
    });
    grid->addWidget(another, 9, 0, 1, 2);

    auto* description =
        CommandEditorGroup(QStringLiteral("GroupBox_Image_NameDescription"), QStringLiteral("Name / Description"),
                           TabSheet_LoadImage_Image, &CheckBox_Selected_Image_NameDescription,
                           QStringLiteral("CheckBox_Selected_Image_NameDescription"));
    Edit_Image_NameDescription =
        CommandEditorNamed(new QLineEdit(description), QStringLiteral("Edit_Image_NameDescription"));
    description->layout()->addWidget(Edit_Image_NameDescription);
    loadObjectCloseGroup(description, CheckBox_Selected_Image_NameDescription);
    grid->addWidget(description, 10, 0, 1, 2);
    // Row 11 lies below the last group and stays empty; it takes the spare height so that the
    // groups keep their natural size. A new group at the end should take row 11 and move the
    // stretch to row 12.
    grid->setRowStretch(11, 1);
}

// The Mask[1] / Mask[2] panel: one panel that moves to the active mask tab.
void TForm_MirevoObjectLoadObjectCommandEditor::BuildTexturesMaskPanel() {
    // Both mask pages start out as empty vertical pages. The second one gets no controls in this
    // method.
    TabSheet_LoadImage_Mask_1 = CommandEditorPage(QStringLiteral("TabSheet_LoadImage_Mask_1"));
    TabSheet_LoadImage_Mask_2 = CommandEditorPage(QStringLiteral("TabSheet_LoadImage_Mask_2"));
    // The mask controls exist once. Members such as Edit_Maskfile or ComboBox_MaskSize therefore
    // do not belong to Mask[1] or Mask[2] as such: what they show has to be exchanged whenever the
    // active mask changes. The first mask page is the starting parent.
    Panel_LoadImage_MaskData =
        CommandEditorNamed(new QWidget(TabSheet_LoadImage_Mask_1), QStringLiteral("Panel_LoadImage_MaskData"));
    // The grid sits on the panel, not on the tab page, so the whole arrangement travels with the
    // panel when it gets another parent.
    auto* maskGrid = new QGridLayout(Panel_LoadImage_MaskData);
    maskGrid->setContentsMargins(0, 0, 0, 0);
    maskGrid->setSpacing(2);
    auto* maskFile =
        CommandEditorGroup(QStringLiteral("GroupBox_Maskfile"), QStringLiteral("Filename"), Panel_LoadImage_MaskData,
                           &CheckBox_Selected_MaskFile, QStringLiteral("CheckBox_Selected_MaskFile"));
    Edit_Maskfile = CommandEditorNamed(new QLineEdit(maskFile), QStringLiteral("Edit_Maskfile"));
    // The info label is part of the file group here, while on the image tab the info labels are
    // separate cells of the page. Hiding the mask file group hides this label too.
    Label_MaskOriginal_Infos = CommandEditorNamed(new QLabel(maskFile), QStringLiteral("Label_MaskOriginal_Infos"));
    maskFile->layout()->addWidget(Edit_Maskfile);
    maskFile->layout()->addWidget(Label_MaskOriginal_Infos);
    loadObjectCloseGroup(maskFile, CheckBox_Selected_MaskFile);
    RegisterFileDropEdit(Edit_Maskfile);
    // The one group of the panel without a selected box: no address is passed and no close call
    // follows. Code that goes through the selected boxes of the mask settings finds none for the
    // type.
    auto* maskType =
        CommandEditorGroup(QStringLiteral("GroupBox_MaskType"), QStringLiteral("Type"), Panel_LoadImage_MaskData);
    CheckBox_MaskfileIsImage =
        loadObjectCheck(QStringLiteral("CheckBox_MaskfileIsImage"), QStringLiteral("Image - enhanced"), maskType);
    CheckBox_MaskfileIsImageDirect =
        loadObjectCheck(QStringLiteral("CheckBox_MaskfileIsImageDirect"), QStringLiteral("Image - direct"), maskType);
    CheckBox_MaskfileIsVideo =
        loadObjectCheck(QStringLiteral("CheckBox_MaskfileIsVideo"), QStringLiteral("Video"), maskType);
    CheckBox_MaskIsRendertarget =
        loadObjectCheck(QStringLiteral("CheckBox_MaskIsRendertarget"), QStringLiteral("Rendertarget"), maskType);
    // Shown among the type boxes although its caption concerns the size. It has no part in the
    // Mask-size group below, so the selected box of that group does not cover it.
    CheckBox_MaskTextureHasImageTexSize =
        loadObjectCheck(QStringLiteral("CheckBox_MaskTextureHasImageTexSize"), QStringLiteral("Image-size"), maskType);
    for (QCheckBox* box : {CheckBox_MaskfileIsImage, CheckBox_MaskfileIsImageDirect, CheckBox_MaskfileIsVideo,
                           CheckBox_MaskIsRendertarget, CheckBox_MaskTextureHasImageTexSize})
        maskType->layout()->addWidget(box);
    auto* maskFormat = CommandEditorGroup(QStringLiteral("GroupBox_Mask_Rendertarget"), QStringLiteral("Videostream"),
                                          Panel_LoadImage_MaskData, &CheckBox_Selected_Mask_Rendertarget,
                                          QStringLiteral("CheckBox_Selected_Mask_Rendertarget"));
    ComboBox_Mask_Rendertarget_Format =
        CommandEditorNamed(new QComboBox(maskFormat), QStringLiteral("ComboBox_Mask_Rendertarget_Format"));
    maskFormat->layout()->addWidget(ComboBox_Mask_Rendertarget_Format);
    loadObjectCloseGroup(maskFormat, CheckBox_Selected_Mask_Rendertarget);
    // The selected box for the mask size is named CheckBox_Selected_MaskTexture. It covers the
    // size list and both edits together.
    auto* maskSize =
        CommandEditorGroup(QStringLiteral("GroupBox_MaskSize"), QStringLiteral("Mask-size"), Panel_LoadImage_MaskData,
                           &CheckBox_Selected_MaskTexture, QStringLiteral("CheckBox_Selected_MaskTexture"));
    ComboBox_MaskSize = CommandEditorNamed(new QComboBox(maskSize), QStringLiteral("ComboBox_MaskSize"));
    MouseUpDownEdit_MaskSize_X =
        CommandEditorNamed(new TMouseUpDownEdit(maskSize), QStringLiteral("MouseUpDownEdit_MaskSize_X"));
    MouseUpDownEdit_MaskSize_Y =
        CommandEditorNamed(new TMouseUpDownEdit(maskSize), QStringLiteral("MouseUpDownEdit_MaskSize_Y"));
    for (QWidget* w : {static_cast<QWidget*>(ComboBox_MaskSize), static_cast<QWidget*>(MouseUpDownEdit_MaskSize_X),
                       static_cast<QWidget*>(MouseUpDownEdit_MaskSize_Y)})
        maskSize->layout()->addWidget(w);
    loadObjectCloseGroup(maskSize, CheckBox_Selected_MaskTexture);
    auto* maskMips = CommandEditorGroup(QStringLiteral("GroupBox_MipmapLevels_Mask"), QStringLiteral("Mipmap levels"),
                                        Panel_LoadImage_MaskData, &CheckBox_Selected_MaskMipmapCount,
                                        QStringLiteral("CheckBox_Selected_MaskMipmapCount"));
    SpinEdit_MaskMipmapCount = CommandEditorNamed(new QSpinBox(maskMips), QStringLiteral("SpinEdit_MaskMipmapCount"));
    SpinEdit_MaskMipmapCount->setRange(0, 16);
    maskMips->layout()->addWidget(SpinEdit_MaskMipmapCount);
    loadObjectCloseGroup(maskMips, CheckBox_Selected_MaskMipmapCount);
    auto* maskAlpha = CommandEditorGroup(
        QStringLiteral("GroupBox_MaskAlphaChannel"), QStringLiteral("Alpha- / texture-type"), Panel_LoadImage_MaskData,
        &CheckBox_Selected_MaskAlphaChannel, QStringLiteral("CheckBox_Selected_MaskAlphaChannel"));
    ComboBox_MaskAlphaCalcMethod =
        CommandEditorNamed(new QComboBox(maskAlpha), QStringLiteral("ComboBox_MaskAlphaCalcMethod"));
    CheckBox_MaskAlphaZeroIfNeighborPixelZero =
        loadObjectCheck(QStringLiteral("CheckBox_MaskAlphaZeroIfNeighborPixelZero"),
                        QStringLiteral("A = 0 if neighbor-color 0"), maskAlpha);
    maskAlpha->layout()->addWidget(ComboBox_MaskAlphaCalcMethod);
    maskAlpha->layout()->addWidget(CheckBox_MaskAlphaZeroIfNeighborPixelZero);
    loadObjectCloseGroup(maskAlpha, CheckBox_Selected_MaskAlphaChannel);
    auto* maskAlphaFile = CommandEditorGroup(QStringLiteral("GroupBox_MaskAlphaFile"), QStringLiteral("Alpha-file"),
                                             Panel_LoadImage_MaskData, &CheckBox_Selected_MaskAlphaSourcefile,
                                             QStringLiteral("CheckBox_Selected_MaskAlphaSourcefile"));
    Edit_MaskAlphafile = CommandEditorNamed(new QLineEdit(maskAlphaFile), QStringLiteral("Edit_MaskAlphafile"));
    CheckBox_MaskAlphafileModulateWithRGB = loadObjectCheck(QStringLiteral("CheckBox_MaskAlphafileModulateWithRGB"),
                                                            QStringLiteral("Modulate with mask-RGB"), maskAlphaFile);
    maskAlphaFile->layout()->addWidget(Edit_MaskAlphafile);
    maskAlphaFile->layout()->addWidget(CheckBox_MaskAlphafileModulateWithRGB);
    loadObjectCloseGroup(maskAlphaFile, CheckBox_Selected_MaskAlphaSourcefile);
    RegisterFileDropEdit(Edit_MaskAlphafile);
    auto* maskCompression =
        CommandEditorGroup(QStringLiteral("GroupBox_MaskTextureCompression"), QStringLiteral("Texture compression"),
                           Panel_LoadImage_MaskData, &CheckBox_Selected_MaskCompressed,
                           QStringLiteral("CheckBox_Selected_MaskCompressed"));
    CheckBox_MaskTexture_Compressed = loadObjectCheck(QStringLiteral("CheckBox_MaskTexture_Compressed"),
                                                      QStringLiteral("Use compressed format"), maskCompression);
    maskCompression->layout()->addWidget(CheckBox_MaskTexture_Compressed);
    loadObjectCloseGroup(maskCompression, CheckBox_Selected_MaskCompressed);
    // Hidden like its counterpart on the image tab, with both members still valid.
    maskCompression->hide();
    auto* maskDescription = CommandEditorGroup(
        QStringLiteral("GroupBox_Mask_NameDescription"), QStringLiteral("Name / Description"), Panel_LoadImage_MaskData,
        &CheckBox_Selected_Mask_NameDescription, QStringLiteral("CheckBox_Selected_Mask_NameDescription"));
    Edit_Mask_NameDescription =
        CommandEditorNamed(new QLineEdit(maskDescription), QStringLiteral("Edit_Mask_NameDescription"));
    maskDescription->layout()->addWidget(Edit_Mask_NameDescription);
    loadObjectCloseGroup(maskDescription, CheckBox_Selected_Mask_NameDescription);
    RadioGroup_MaskAspectRatio = CommandEditorGroup(
        QStringLiteral("RadioGroup_MaskAspectRatio"), QStringLiteral("Aspect ratio"), Panel_LoadImage_MaskData,
        &CheckBox_Selected_MaskAspectRatio, QStringLiteral("CheckBox_Selected_MaskAspectRatio"));
    RadioGroup_MaskAspectRatio_Items = new QButtonGroup(RadioGroup_MaskAspectRatio);
    // This list has "fit to image" at position 1, which the image list lacks, so the ids behind it
    // are one higher: base aspect ratio is 1 for the image and 2 here, quadratic 2 and 3, user
    // defined 3 and 4. An id read from one group must not be used for the other without this
    // shift.
    const QStringList maskAspects = {QStringLiteral("unchanged (original)"), QStringLiteral("fit to image"),
                                     QStringLiteral("fit to base aspect ratio"), QStringLiteral("quadratic"),
                                     QStringLiteral("user defined:")};
    for (int i = 0; i < maskAspects.size(); ++i) {
        auto* radio = new QRadioButton(maskAspects[i], RadioGroup_MaskAspectRatio);
        radio->setObjectName(QStringLiteral("RadioGroup_MaskAspectRatio_Item%1").arg(i));
        RadioGroup_MaskAspectRatio_Items->addButton(radio, i);
        RadioGroup_MaskAspectRatio->layout()->addWidget(radio);
    }
    // As on the image tab, this follows the loop because the button must exist, and it gives the
    // exclusive group a defined choice from the start.
    RadioGroup_MaskAspectRatio_Items->button(0)->setChecked(true);
    MouseUpDownEdit_MaskAspectRatio = CommandEditorNamed(new TMouseUpDownEdit(RadioGroup_MaskAspectRatio),
                                                         QStringLiteral("MouseUpDownEdit_MaskAspectRatio"));
    RadioGroup_MaskAspectRatio->layout()->addWidget(MouseUpDownEdit_MaskAspectRatio);
    loadObjectCloseGroup(RadioGroup_MaskAspectRatio, CheckBox_Selected_MaskAspectRatio);
    auto* maskAnother = CommandEditorGroup(QStringLiteral("GroupBox_MaskTex_FromAnotherObject"),
                                           QStringLiteral("Use texture from another object"), Panel_LoadImage_MaskData,
                                           &CheckBox_Selected_MaskTex_FromAnotherObject_Relative,
                                           QStringLiteral("CheckBox_Selected_MaskTex_FromAnotherObject_Relative"));
    CheckBox_Selected_MaskTex_FromAnotherObject_Relative->setToolTip(
        QStringLiteral("Set relative address for all selected commands"));
    CheckBox_Selected_MaskTex_FromAnotherObject_Absolute =
        CommandEditorNamed(new QCheckBox(QStringLiteral(" "), maskAnother),
                           QStringLiteral("CheckBox_Selected_MaskTex_FromAnotherObject_Absolute"));
    CheckBox_Selected_MaskTex_FromAnotherObject_Absolute->setToolTip(
        QStringLiteral("Set absolute destination address for all selected commands"));
    SpinEdit_MaskTex_FromAnotherObject_Address =
        CommandEditorNamed(new QSpinBox(maskAnother), QStringLiteral("SpinEdit_MaskTex_FromAnotherObject_Address"));
    // The same limits as for the image address, negative values included, so an address valid on
    // one tab is valid on the other.
    SpinEdit_MaskTex_FromAnotherObject_Address->setRange(-300, 300);
    SpinEdit_MaskTex_FromAnotherObject_TextureLevel = CommandEditorNamed(
        new QSpinBox(maskAnother), QStringLiteral("SpinEdit_MaskTex_FromAnotherObject_TextureLevel"));
    SpinEdit_MaskTex_FromAnotherObject_TextureLevel->setRange(0, 2);
    Label_MaskTex_FromAnotherObject =
        CommandEditorNamed(new QLabel(maskAnother), QStringLiteral("Label_MaskTex_FromAnotherObject"));
    for (QWidget* w : {static_cast<QWidget*>(SpinEdit_MaskTex_FromAnotherObject_Address),
                       static_cast<QWidget*>(SpinEdit_MaskTex_FromAnotherObject_TextureLevel),
                       static_cast<QWidget*>(Label_MaskTex_FromAnotherObject)})
        maskAnother->layout()->addWidget(w);
    maskAnother->layout()->addWidget(CheckBox_Selected_MaskTex_FromAnotherObject_Absolute);
    loadObjectCloseGroup(maskAnother, CheckBox_Selected_MaskTex_FromAnotherObject_Relative);
    // The same rule as on the image tab, for the mask's own pair of boxes: switching one on clears
    // the other, and both may be off. The two pairs are independent, so a choice for the image
    // does not touch the mask.
    connect(CheckBox_Selected_MaskTex_FromAnotherObject_Absolute, &QCheckBox::clicked, this, [this](bool On) {
        if (On) loadObjectSetChecked(CheckBox_Selected_MaskTex_FromAnotherObject_Relative, false);
    });
    connect(CheckBox_Selected_MaskTex_FromAnotherObject_Relative, &QCheckBox::clicked, this, [this](bool On) {
        if (On) loadObjectSetChecked(CheckBox_Selected_MaskTex_FromAnotherObject_Absolute, false);
    });
    // All places are given in one block here, after the groups exist. Rows 2 and 3 hold two groups
    // each; the others span both columns. The hidden compression group has row 7 to itself, and a
    // row with nothing visible in it takes no height.
    maskGrid->addWidget(maskFile, 0, 0, 1, 2);
    maskGrid->addWidget(maskType, 1, 0, 1, 2);
    maskGrid->addWidget(maskFormat, 2, 0);
    maskGrid->addWidget(maskSize, 2, 1);
    maskGrid->addWidget(maskMips, 3, 0);
    maskGrid->addWidget(maskAlpha, 3, 1);
    maskGrid->addWidget(maskAlphaFile, 4, 0, 1, 2);
    maskGrid->addWidget(RadioGroup_MaskAspectRatio, 5, 0, 1, 2);
    maskGrid->addWidget(maskAnother, 6, 0, 1, 2);
    maskGrid->addWidget(maskCompression, 7, 0, 1, 2);
    maskGrid->addWidget(maskDescription, 8, 0, 1, 2);
    maskGrid->setRowStretch(9, 1);
    // Puts the panel into the first mask page's layout; being its child alone would leave it
    // without size control. A widget sits in one layout at a time, so adding it to the other
    // page's layout later takes it out of this one.
    TabSheet_LoadImage_Mask_1->layout()->addWidget(Panel_LoadImage_MaskData);
}

// Builds the Streaming page: a head group that stays visible above a tab control with nine
// sub-pages. Two helper lambdas build the repeated boxes with one edit or one list, a third builds
// the pages that hold a single filter frame. The sub-pages are filled first and become tabs at the
// very end.
void TForm_MirevoObjectLoadObjectCommandEditor::BuildStreamingPage() {
    TabSheet_StreamingMediaSettings = CommandEditorPage(QStringLiteral("TabSheet_StreamingMediaSettings"));
    auto* page = static_cast<QVBoxLayout*>(TabSheet_StreamingMediaSettings->layout());
    // The group is named GroupBox_ObjectType but captioned "streaming", and its selected box is
    // CheckBox_Selected_streamingType. It covers video, audio and source type together.
    auto* head = CommandEditorGroup(QStringLiteral("GroupBox_ObjectType"), QStringLiteral("streaming"),
                                    TabSheet_StreamingMediaSettings, &CheckBox_Selected_streamingType,
                                    QStringLiteral("CheckBox_Selected_streamingType"));
    CheckBox_StreamingMedia_PlayVideo =
        loadObjectCheck(QStringLiteral("CheckBox_StreamingMedia_PlayVideo"), QStringLiteral("Video"), head);
    CheckBox_StreamingMedia_PlayAudio =
        loadObjectCheck(QStringLiteral("CheckBox_StreamingMedia_PlayAudio"), QStringLiteral("Audio"), head);
    CheckBox_StreamingMedia_PlayAudio->setToolTip(QStringLiteral("stream Audio"));
    // The name is written streaminMedia, without a g, in the member and in the object name string
    // alike. Other names on this page share that spelling, so copy them instead of typing them
    // from memory.
    ComboBox_streaminMedia_SourceType =
        CommandEditorNamed(new QComboBox(head), QStringLiteral("ComboBox_streaminMedia_SourceType"));
    Label_VideoStreamSettings = CommandEditorNamed(new QLabel(head), QStringLiteral("Label_VideoStreamSettings"));
    for (QWidget* w :
         {static_cast<QWidget*>(CheckBox_StreamingMedia_PlayVideo),
          static_cast<QWidget*>(CheckBox_StreamingMedia_PlayAudio),
          static_cast<QWidget*>(ComboBox_streaminMedia_SourceType), static_cast<QWidget*>(Label_VideoStreamSettings)})
        head->layout()->addWidget(w);
    // Here the cast goes to a horizontal layout: groups lay their controls out in a row, pages in
    // a column. The stretch is added before the group is closed, so it directly follows the label
    // and keeps the controls to the left.
    static_cast<QHBoxLayout*>(head->layout())->addStretch(1);
    loadObjectCloseGroup(head, CheckBox_Selected_streamingType);
    page->addWidget(head);
    PageControl_streamingMEDIA_Settings = CommandEditorNamed(new QTabWidget(TabSheet_StreamingMediaSettings),
                                                             QStringLiteral("PageControl_streamingMEDIA_Settings"));
    // The tab control has factor 100 against 1 for the stretch below it, so while visible it takes
    // about 100 of 101 parts of the spare height. Once it is hidden the stretch is the only taker
    // and gets all of it.
    page->addWidget(PageControl_streamingMEDIA_Settings, 100);
    // Keeps the head at the top while nothing is streamed.
    page->addStretch(1);

    // Builds a box with one number edit and returns it, so that a call can stand directly inside
    // addWidget. The edit and the selected box are members that do not exist yet, so their
    // addresses are passed and the lambda fills them. It captures nothing; what it needs comes in
    // as arguments.
    auto timeGroup = [](const QString& Name, const QString& Caption, QWidget* Parent, TMouseUpDownEdit** Edit,
                        const QString& EditName, QCheckBox** Selected, const QString& SelectedName) {
        auto* box = CommandEditorGroup(Name, Caption, Parent, Selected, SelectedName);
        *Edit = CommandEditorNamed(new TMouseUpDownEdit(box), EditName);
        box->layout()->addWidget(*Edit);
        // Selected is read only after the group call above has filled it. A null address is
        // accepted and passed on as a null box; the calls in this method all supply a real one.
        loadObjectCloseGroup(box, Selected ? *Selected : nullptr);
        return box;
    };

    // File
    TabSheet_streamingMEDIA_MediaFile_File =
        CommandEditorPage(QStringLiteral("TabSheet_streamingMEDIA_MediaFile_File"));
    auto* audioStreams = CommandEditorGroup(QStringLiteral("GroupBox_AudioStreams"), QStringLiteral("Audio streams"),
                                            TabSheet_streamingMEDIA_MediaFile_File, &CheckBox_Selected_AudioStreamID,
                                            QStringLiteral("CheckBox_Selected_AudioStreamID"));
    ListBox_AudioStreamID = CommandEditorNamed(new QListWidget(audioStreams), QStringLiteral("ListBox_AudioStreamID"));
    // The cap keeps the stream list to a few lines. Without it the two lists would claim most of
    // the page and push the file name down.
    ListBox_AudioStreamID->setMaximumHeight(50);
    audioStreams->layout()->addWidget(ListBox_AudioStreamID);
    loadObjectCloseGroup(audioStreams, CheckBox_Selected_AudioStreamID);
    auto* videoStreams = CommandEditorGroup(QStringLiteral("GroupBox_VideoStreams"), QStringLiteral("Video streams"),
                                            TabSheet_streamingMEDIA_MediaFile_File, &CheckBox_Selected_VideoStreamID,
                                            QStringLiteral("CheckBox_Selected_VideoStreamID"));
    ListBox_VideoStreamID = CommandEditorNamed(new QListWidget(videoStreams), QStringLiteral("ListBox_VideoStreamID"));
    ListBox_VideoStreamID->setMaximumHeight(50);
    videoStreams->layout()->addWidget(ListBox_VideoStreamID);
    loadObjectCloseGroup(videoStreams, CheckBox_Selected_VideoStreamID);
    auto* fileName =
        CommandEditorGroup(QStringLiteral("GroupBox_StreaminMediaSource_FileName"), QStringLiteral("Filename"),
                           TabSheet_streamingMEDIA_MediaFile_File, &CheckBox_Selected_StreamingMedia_Source_File,
                           QStringLiteral("CheckBox_Selected_StreamingMedia_Source_File"));
    Edit_StreamingMediaSource_File =
        CommandEditorNamed(new QLineEdit(fileName), QStringLiteral("Edit_StreamingMediaSource_File"));
    fileName->layout()->addWidget(Edit_StreamingMediaSource_File);
    loadObjectCloseGroup(fileName, CheckBox_Selected_StreamingMedia_Source_File);
    RegisterFileDropEdit(Edit_StreamingMediaSource_File);
    // The two stream lists come above the file name, because this list sets the order on the page.
    for (QWidget* w :
         {static_cast<QWidget*>(audioStreams), static_cast<QWidget*>(videoStreams), static_cast<QWidget*>(fileName)})
        TabSheet_streamingMEDIA_MediaFile_File->layout()->addWidget(w);
    static_cast<QVBoxLayout*>(TabSheet_streamingMEDIA_MediaFile_File->layout())->addStretch(1);

    // Audio
    TabSheet_streamingMediaFile_Audio = CommandEditorPage(QStringLiteral("TabSheet_streamingMediaFile_Audio"));
    auto* mixer = CommandEditorGroup(QStringLiteral("GroupBox_AudioChannelMixer"), QStringLiteral("Channel mixer"),
                                     TabSheet_streamingMediaFile_Audio, &CheckBox_Selected_AudioChannelMixer,
                                     QStringLiteral("CheckBox_Selected_AudioChannelMixer"));
    // This table starts with no rows and no columns, so its size has to be set before a cell can
    // hold anything. The waveplayer table below is created with 2 rows and 4 columns.
    StringGrid_AudioChannelMixer =
        CommandEditorNamed(new QTableWidget(mixer), QStringLiteral("StringGrid_AudioChannelMixer"));
    StringGrid_AudioChannelMixer->setMaximumHeight(110);
    mixer->layout()->addWidget(StringGrid_AudioChannelMixer);
    loadObjectCloseGroup(mixer, CheckBox_Selected_AudioChannelMixer);
    auto* volume = timeGroup(QStringLiteral("GroupBox_StreamingMedia_AudioMasterVolume"), QStringLiteral("Volume"),
                             TabSheet_streamingMediaFile_Audio, &MouseUpDownEdit_StreamingMedia_AudioMasterVolume,
                             QStringLiteral("MouseUpDownEdit_StreamingMedia_AudioMasterVolume"),
                             &CheckBox_Selected_StreamingMedia_AudioMasterVolume,
                             QStringLiteral("CheckBox_Selected_StreamingMedia_AudioMasterVolume"));
    // Has to follow the timeGroup call, since that call creates the edit and fills the member.
    MouseUpDownEdit_StreamingMedia_AudioMasterVolume->setToolTip(
        QStringLiteral("Master volume (for all used waveplayers)"));
    auto* players =
        CommandEditorGroup(QStringLiteral("GroupBox_WaveplayerAssignment"), QStringLiteral("Waveplayer assignment"),
                           TabSheet_streamingMediaFile_Audio, &CheckBox_Selected_WaveplayerAssignment,
                           QStringLiteral("CheckBox_Selected_WaveplayerAssignment"));
    // The 2 by 4 size creates the grid but no cell items: item(row, column) returns null for a
    // cell until an item has been set there, so reading code has to allow for that.
    StringGrid_WaveplayerAssignment =
        CommandEditorNamed(new QTableWidget(2, 4, players), QStringLiteral("StringGrid_WaveplayerAssignment"));
    StringGrid_WaveplayerAssignment->setToolTip(QStringLiteral("Assignment by volume-factor (0 = unused)"));
    StringGrid_WaveplayerAssignment->setMaximumHeight(70);
    players->layout()->addWidget(StringGrid_WaveplayerAssignment);
    loadObjectCloseGroup(players, CheckBox_Selected_WaveplayerAssignment);
    // A bare widget that puts both fade groups side by side in one row of the vertical page. The
    // groups get it as their parent, and the page's layout sees a single entry.
    auto* fades = new QWidget(TabSheet_streamingMediaFile_Audio);
    auto* fadesRow = new QHBoxLayout(fades);
    fadesRow->setContentsMargins(0, 0, 0, 0);
    fadesRow->addWidget(timeGroup(QStringLiteral("GroupBox_Audio_FadeIN"), QStringLiteral("Fade-IN"), fades,
                                  &MouseUpDownEdit_Audio_FadeIN, QStringLiteral("MouseUpDownEdit_Audio_FadeIN"),
                                  &CheckBox_Selected_Audio_FadeIn, QStringLiteral("CheckBox_Selected_Audio_FadeIn")));
    fadesRow->addWidget(timeGroup(QStringLiteral("GroupBox_Audio_FadeOut"), QStringLiteral("Fade-OUT"), fades,
                                  &MouseUpDownEdit_Audio_FadeOut, QStringLiteral("MouseUpDownEdit_Audio_FadeOut"),
                                  &CheckBox_Selected_Audio_FadeOut, QStringLiteral("CheckBox_Selected_Audio_FadeOut")));
    for (QWidget* w : {static_cast<QWidget*>(mixer), static_cast<QWidget*>(volume), static_cast<QWidget*>(players),
                       static_cast<QWidget*>(fades)})
        TabSheet_streamingMediaFile_Audio->layout()->addWidget(w);

    // Video
    TabSheet_streamingMEDIA_VideoSettings = CommandEditorPage(QStringLiteral("TabSheet_streamingMEDIA_VideoSettings"));
    auto* multibuffer =
        CommandEditorGroup(QStringLiteral("GroupBox_streamingMEDIA_Video_Multibuffer"), QStringLiteral("Multibuffer"),
                           TabSheet_streamingMEDIA_VideoSettings, &CheckBox_Selected_streamingMEDIA_Video_Multibuffer,
                           QStringLiteral("CheckBox_Selected_streamingMEDIA_Video_Multibuffer"));
    // The project option, the engine switch, the length and the presets share one selected box.
    // None of them is connected to another here, so this method alone does not grey out the others
    // when the project settings are used.
    CheckBox_streamingMEDIA_Multibuffer_UseProjectSettings =
        loadObjectCheck(QStringLiteral("CheckBox_streamingMEDIA_Multibuffer_UseProjectSettings"),
                        QStringLiteral("Use project settings"), multibuffer);
    CheckBox_streamingMEDIA_Multibuffer_Enable =
        loadObjectCheck(QStringLiteral("CheckBox_streamingMEDIA_Multibuffer_Enable"),
                        QStringLiteral("Use multibuffer engine"), multibuffer);
    SpinEdit_VideoMultibufferEngine_BufferTotalLength = CommandEditorNamed(
        new QSpinBox(multibuffer), QStringLiteral("SpinEdit_VideoMultibufferEngine_BufferTotalLength"));
    // A new spin box holds 0, so this call lifts it to 100 at once, and a smaller stored length
    // would be shown as 100. The arrows move by 100 from the current value and not to round
    // numbers: a typed 150 steps to 250.
    SpinEdit_VideoMultibufferEngine_BufferTotalLength->setRange(100, 300000);
    SpinEdit_VideoMultibufferEngine_BufferTotalLength->setSingleStep(100);
    ComboBox_VideoMultibufferEngine_Presets =
        CommandEditorNamed(new QComboBox(multibuffer), QStringLiteral("ComboBox_VideoMultibufferEngine_Presets"));
    for (QWidget* w : {static_cast<QWidget*>(CheckBox_streamingMEDIA_Multibuffer_UseProjectSettings),
                       static_cast<QWidget*>(CheckBox_streamingMEDIA_Multibuffer_Enable),
                       static_cast<QWidget*>(SpinEdit_VideoMultibufferEngine_BufferTotalLength),
                       static_cast<QWidget*>(ComboBox_VideoMultibufferEngine_Presets)})
        multibuffer->layout()->addWidget(w);
    loadObjectCloseGroup(multibuffer, CheckBox_Selected_streamingMEDIA_Video_Multibuffer);
    // The counterpart of timeGroup for a box with one list, with the same use of addresses. It
    // reads the selected box without a null test, so a caller must pass a real address; the three
    // calls below do. The list comes back empty and is to be filled before use.
    auto comboGroup = [](const QString& Name, const QString& Caption, QWidget* Parent, QComboBox** Combo,
                         const QString& ComboName, QCheckBox** Selected, const QString& SelectedName) {
        auto* box = CommandEditorGroup(Name, Caption, Parent, Selected, SelectedName);
        *Combo = CommandEditorNamed(new QComboBox(box), ComboName);
        box->layout()->addWidget(*Combo);
        loadObjectCloseGroup(box, *Selected);
        return box;
    };
    // Holds the three list groups in one row, so the page has two entries: the multibuffer group
    // and this row.
    auto* videoRow = new QWidget(TabSheet_streamingMEDIA_VideoSettings);
    auto* videoRowLayout = new QHBoxLayout(videoRow);
    videoRowLayout->setContentsMargins(0, 0, 0, 0);
    videoRowLayout->addWidget(comboGroup(QStringLiteral("GroupBox_streamingMEDIA_Video_FrameBlending"),
                                         QStringLiteral("Frame blending"), videoRow,
                                         &ComboBox_streamingMEDIA_Video_FrameBlending_Technique,
                                         QStringLiteral("ComboBox_streamingMEDIA_Video_FrameBlending_Technique"),
                                         &CheckBox_Selected_streamingMEDIA_Video_FrameBlending,
                                         QStringLiteral("CheckBox_Selected_streamingMEDIA_Video_FrameBlending")));
    videoRowLayout->addWidget(comboGroup(QStringLiteral("GroupBox_streamingMEDIA_Video_Engine"),
                                         QStringLiteral("Engine"), videoRow, &ComboBox_streamingMEDIA_Video_Engine,
                                         QStringLiteral("ComboBox_streamingMEDIA_Video_Engine"),
                                         &CheckBox_Selected_streamingMEDIA_Video_Engine,
                                         QStringLiteral("CheckBox_Selected_streamingMEDIA_Video_Engine")));
    videoRowLayout->addWidget(comboGroup(QStringLiteral("GroupBox_streamingMEDIA_Video_3DStereo"),
                                         QStringLiteral("3D-Stereo"), videoRow, &ComboBox_streamingMEDIA_Video_3DStereo,
                                         QStringLiteral("ComboBox_streamingMEDIA_Video_3DStereo"),
                                         &CheckBox_Selected_streamingMEDIA_Video_3DStereo,
                                         QStringLiteral("CheckBox_Selected_streamingMEDIA_Video_3DStereo")));
    TabSheet_streamingMEDIA_VideoSettings->layout()->addWidget(multibuffer);
    TabSheet_streamingMEDIA_VideoSettings->layout()->addWidget(videoRow);
    static_cast<QVBoxLayout*>(TabSheet_streamingMEDIA_VideoSettings->layout())->addStretch(1);

    // Playback
    TabSheet_streamingMEDIA_MediaFile_Playback =
        CommandEditorPage(QStringLiteral("TabSheet_streamingMEDIA_MediaFile_Playback"));
    auto* clock =
        CommandEditorGroup(QStringLiteral("GroupBox_streamingMEDIA_Clock"), QStringLiteral("Synchronization / Loop"),
                           TabSheet_streamingMEDIA_MediaFile_Playback, &CheckBox_Selected_streamingMEDIA_Clock,
                           QStringLiteral("CheckBox_Selected_streamingMEDIA_Clock"));
    CheckBox_streaminMEDIA_Synctype_Live = loadObjectCheck(QStringLiteral("CheckBox_streaminMEDIA_Synctype_Live"),
                                                           QStringLiteral("Live (Sync. to own clock)"), clock);
    // The caption is "Autostart" while the member name speaks of a start triggered by a command.
    // Take the meaning of a tick from the code that loads and stores it, not from either text.
    CheckBox_streamingMEDIA_Start_TriggeredByCommand = loadObjectCheck(
        QStringLiteral("CheckBox_streamingMEDIA_Start_TriggeredByCommand"), QStringLiteral("Autostart"), clock);
    CheckBox_streamingMEDIA_ZELNETEnabled = loadObjectCheck(QStringLiteral("CheckBox_streamingMEDIA_ZELNETEnabled"),
                                                            QStringLiteral("ZEL-NET enabled"), clock);
    CheckBox_streamingMEDIA_ZELNETEnabled->setToolTip(QStringLiteral("Allows to control this live-video by ZEL-NET"));
    SpinEdit_streaminMEDIA_Loop_NumLoops =
        CommandEditorNamed(new QSpinBox(clock), QStringLiteral("SpinEdit_streaminMEDIA_Loop_NumLoops"));
    // The lower end has to be -1, as that value stands for an endless loop. With the default
    // minimum of 0 it would be turned into 0, and an endless loop would become a single playback.
    SpinEdit_streaminMEDIA_Loop_NumLoops->setRange(-1, 1000000);
    SpinEdit_streaminMEDIA_Loop_NumLoops->setToolTip(
        QStringLiteral("-1=loop forever, 0=don´t loop (play once), 1=one loop (play twice), ..."));
    MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTime = CommandEditorNamed(
        new TMouseUpDownEdit(clock), QStringLiteral("MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTime"));
    MouseUpDownEdit_streamingMEDIA_LiveStream_LoopDurationOffset = CommandEditorNamed(
        new TMouseUpDownEdit(clock), QStringLiteral("MouseUpDownEdit_streamingMEDIA_LiveStream_LoopDurationOffset"));
    MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_IN = CommandEditorNamed(
        new TMouseUpDownEdit(clock), QStringLiteral("MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_IN"));
    // By the tooltips, -1 is a mark here and not a time, and for the fade-in 0 has its own meaning
    // too. Checks on these two edits must let -1 through instead of treating it as an invalid
    // duration.
    MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_IN->setToolTip(
        QStringLiteral("-1=always visible, 0=unvisible until start"));
    MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_OUT = CommandEditorNamed(
        new TMouseUpDownEdit(clock), QStringLiteral("MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_OUT"));
    MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_OUT->setToolTip(QStringLiteral("-1=stay visible"));
    MouseUpDownEdit_streamingMEDIA_LiveStream_Delay = CommandEditorNamed(
        new TMouseUpDownEdit(clock), QStringLiteral("MouseUpDownEdit_streamingMEDIA_LiveStream_Delay"));
    // Created without a parent because the group already has a row layout; constructing the grid
    // on the group would clash with it. The controls were created with the group as parent, so
    // they are in the right place as soon as the grid is handed over below.
    auto* clockGrid = new QGridLayout;
    clockGrid->addWidget(CheckBox_streaminMEDIA_Synctype_Live, 0, 0);
    clockGrid->addWidget(CheckBox_streamingMEDIA_Start_TriggeredByCommand, 0, 1);
    clockGrid->addWidget(CheckBox_streamingMEDIA_ZELNETEnabled, 0, 2);
    // The loop row reads as count and then "time(s)" in the third column. The rows below it use a
    // label and an edit: crossfade, duration offset, fade in, fade out and delay, in rows 2 to 6.
    clockGrid->addWidget(new QLabel(QStringLiteral("Loop"), clock), 1, 0);
    clockGrid->addWidget(SpinEdit_streaminMEDIA_Loop_NumLoops, 1, 1);
    clockGrid->addWidget(new QLabel(QStringLiteral("time(s)"), clock), 1, 2);
    clockGrid->addWidget(new QLabel(QStringLiteral("Crossfade:"), clock), 2, 0);
    clockGrid->addWidget(MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTime, 2, 1);
    clockGrid->addWidget(new QLabel(QStringLiteral("Duration offset:"), clock), 3, 0);
    clockGrid->addWidget(MouseUpDownEdit_streamingMEDIA_LiveStream_LoopDurationOffset, 3, 1);
    clockGrid->addWidget(new QLabel(QStringLiteral("in"), clock), 4, 0);
    clockGrid->addWidget(MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_IN, 4, 1);
    clockGrid->addWidget(new QLabel(QStringLiteral("out:"), clock), 5, 0);
    clockGrid->addWidget(MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_OUT, 5, 1);
    clockGrid->addWidget(new QLabel(QStringLiteral("Delay:"), clock), 6, 0);
    clockGrid->addWidget(MouseUpDownEdit_streamingMEDIA_LiveStream_Delay, 6, 1);
    // addLayout nests the grid in the group's row and makes that row its parent. It comes before
    // the close call, so the grid is in place when the group is finished with its selected box.
    static_cast<QHBoxLayout*>(clock->layout())->addLayout(clockGrid);
    loadObjectCloseGroup(clock, CheckBox_Selected_streamingMEDIA_Clock);
    // Four time groups in a 2 by 2 grid: start and stop position above, rate and start offset
    // below. The timeGroup calls run as arguments of addWidget, so each box exists and its members
    // are filled before it is placed.
    auto* positions = new QWidget(TabSheet_streamingMEDIA_MediaFile_Playback);
    auto* positionsGrid = new QGridLayout(positions);
    positionsGrid->setContentsMargins(0, 0, 0, 0);
    positionsGrid->addWidget(timeGroup(QStringLiteral("GroupBox_StreamingMedia_PlayfromPosition"),
                                       QStringLiteral("START at (Play file from)"), positions,
                                       &MouseUpDownEdit_StreamingMedia_PlayfromPosition,
                                       QStringLiteral("MouseUpDownEdit_StreamingMedia_PlayfromPosition"),
                                       &CheckBox_Selected_StreamingMedia_PlayfromPosition,
                                       QStringLiteral("CheckBox_Selected_StreamingMedia_PlayfromPosition")),
                             0, 0);
    positionsGrid->addWidget(
        timeGroup(QStringLiteral("GroupBox_StreamingMedia_PlayToPosition"), QStringLiteral("STOP playback at"),
                  positions, &MouseUpDownEdit_StreamingMedia_PlayToPosition,
                  QStringLiteral("MouseUpDownEdit_StreamingMedia_PlayToPosition"),
                  &CheckBox_Selected_StreamingMedia_PlayToPosition,
                  QStringLiteral("CheckBox_Selected_StreamingMedia_PlayToPosition")),
        0, 1);
    positionsGrid->addWidget(
        timeGroup(QStringLiteral("GroupBox_StreamingMedia_PlaybackRate"), QStringLiteral("Playback rate"), positions,
                  &MouseUpDownEdit_StreamingMedia_PlaybackRate,
                  QStringLiteral("MouseUpDownEdit_StreamingMedia_PlaybackRate"),
                  &CheckBox_Selected_StreamingMedia_PlaybackRate,
                  QStringLiteral("CheckBox_Selected_StreamingMedia_PlaybackRate")),
        1, 0);
    positionsGrid->addWidget(
        timeGroup(QStringLiteral("GroupBox_StreamingMedia_StartOffsetTime"), QStringLiteral("START offset/delay"),
                  positions, &MouseUpDownEdit_StreamingMedia_StartOffsetTime,
                  QStringLiteral("MouseUpDownEdit_StreamingMedia_StartOffsetTime"),
                  &CheckBox_Selected_StreamingMedia_StartOffsetTime,
                  QStringLiteral("CheckBox_Selected_StreamingMedia_StartOffsetTime")),
        1, 1);
    TabSheet_streamingMEDIA_MediaFile_Playback->layout()->addWidget(clock);
    TabSheet_streamingMEDIA_MediaFile_Playback->layout()->addWidget(positions);
    static_cast<QVBoxLayout*>(TabSheet_streamingMEDIA_MediaFile_Playback->layout())->addStretch(1);

    // Codecs and capture: the media layer's filter frames.
    TabSheet_streamingMEDIA_MediaFile_Codecs =
        CommandEditorPage(QStringLiteral("TabSheet_streamingMEDIA_MediaFile_Codecs"));
    // The file source frame is a type of its own, so it cannot go through the framePage helper
    // below, which creates the general frame type. No stretch is added after it, so it does not
    // have to share the page's spare height.
    Frame_QMX_DSFilterConfiguration_FileSource =
        CommandEditorNamed(new TFrame_QMX_DSFilterConfiguration_FileSource(TabSheet_streamingMEDIA_MediaFile_Codecs),
                           QStringLiteral("Frame_QMX_DSFilterConfiguration_FileSource"));
    TabSheet_streamingMEDIA_MediaFile_Codecs->layout()->addWidget(Frame_QMX_DSFilterConfiguration_FileSource);
    // Builds a page with one filter frame and fills the frame member through its address. The page
    // variable inside is the lambda's own and hides the outer one; as nothing is captured, the
    // Streaming page itself cannot be touched from here. The stretch keeps the frame at the top.
    auto framePage = [](const QString& PageName, TFrame_QMX_DSFilterConfiguration** Frame, const QString& FrameName) {
        QWidget* page = CommandEditorPage(PageName);
        *Frame = CommandEditorNamed(new TFrame_QMX_DSFilterConfiguration(page), FrameName);
        page->layout()->addWidget(*Frame);
        static_cast<QVBoxLayout*>(page->layout())->addStretch(1);
        return page;
    };
    // The returned page goes to the tab member while the frame goes to its own member through the
    // address, so one call sets both. The three capture pages are built the same way and differ in
    // names and frame member.
    TabSheet_streamingMEDIA_LiveCaptureDevice_Device =
        framePage(QStringLiteral("TabSheet_streamingMEDIA_LiveCaptureDevice_Device"),
                  &Frame_QMX_DSFilterConfiguration_CaptureDevice,
                  QStringLiteral("Frame_QMX_DSFilterConfiguration_CaptureDevice"));
    TabSheet_streamingMEDIA_LiveCaptureDevice_Crossbar = framePage(
        QStringLiteral("TabSheet_streamingMEDIA_LiveCaptureDevice_Crossbar"), &Frame_QMX_DSFilterConfiguration_Crossbar,
        QStringLiteral("Frame_QMX_DSFilterConfiguration_Crossbar"));
    TabSheet_streamingMEDIA_LiveCaptureDevice_AdditionalFilter =
        framePage(QStringLiteral("TabSheet_streamingMEDIA_LiveCaptureDevice_AdditionalFilter"),
                  &Frame_QMX_DSFilterConfiguration_AdditionalVideoFilter,
                  QStringLiteral("Frame_QMX_DSFilterConfiguration_AdditionalVideoFilter"));
    TabSheet_streamingMEDIA_LiveCaptureDevice_Settings =
        CommandEditorPage(QStringLiteral("TabSheet_streamingMEDIA_LiveCaptureDevice_Settings"));
    // Two boxes with similar names: CheckBox_Selected_UseRefClock is the group's selected box,
    // CheckBox_UseReferenceClock is the setting itself. Mixing them up would compile, as both are
    // check boxes.
    auto* graph = CommandEditorGroup(QStringLiteral("GroupBox_Graph"), QStringLiteral("Graph"),
                                     TabSheet_streamingMEDIA_LiveCaptureDevice_Settings, &CheckBox_Selected_UseRefClock,
                                     QStringLiteral("CheckBox_Selected_UseRefClock"));
    CheckBox_UseReferenceClock =
        loadObjectCheck(QStringLiteral("CheckBox_UseReferenceClock"), QStringLiteral("Use Reference-Clock"), graph);
    graph->layout()->addWidget(CheckBox_UseReferenceClock);
    loadObjectCloseGroup(graph, CheckBox_Selected_UseRefClock);
    TabSheet_streamingMEDIA_LiveCaptureDevice_Settings->layout()->addWidget(graph);
    static_cast<QVBoxLayout*>(TabSheet_streamingMEDIA_LiveCaptureDevice_Settings->layout())->addStretch(1);

    // The order fixes the indexes: File 0, Audio 1, Video 2, Playback 3, Codecs 4, Capture device
    // 5, Crossbar 6, Additional filter 7, Settings 8. All nine tabs are added whatever the source
    // type is; by their names, Codecs and the pages before it serve media files or streams in
    // general and the last four a live capture device. No tab signal is connected here, so the
    // order of the calls affects nothing but the indexes.
    PageControl_streamingMEDIA_Settings->addTab(TabSheet_streamingMEDIA_MediaFile_File, QStringLiteral("File"));
    PageControl_streamingMEDIA_Settings->addTab(TabSheet_streamingMediaFile_Audio, QStringLiteral("Audio"));
    PageControl_streamingMEDIA_Settings->addTab(TabSheet_streamingMEDIA_VideoSettings, QStringLiteral("Video"));
    PageControl_streamingMEDIA_Settings->addTab(TabSheet_streamingMEDIA_MediaFile_Playback, QStringLiteral("Playback"));
    PageControl_streamingMEDIA_Settings->addTab(TabSheet_streamingMEDIA_MediaFile_Codecs, QStringLiteral("Codecs"));
    PageControl_streamingMEDIA_Settings->addTab(TabSheet_streamingMEDIA_LiveCaptureDevice_Device,
                                                QStringLiteral("Capture device"));
    PageControl_streamingMEDIA_Settings->addTab(TabSheet_streamingMEDIA_LiveCaptureDevice_Crossbar,
                                                QStringLiteral("Crossbar (optional)"));
    PageControl_streamingMEDIA_Settings->addTab(TabSheet_streamingMEDIA_LiveCaptureDevice_AdditionalFilter,
                                                QStringLiteral("Additional filter (optional)"));
    PageControl_streamingMEDIA_Settings->addTab(TabSheet_streamingMEDIA_LiveCaptureDevice_Settings,
                                                QStringLiteral("Settings"));
}
