// The set-parameters editor's pages: connections, drawing, textures,
// blending and the modifier and light lists, built once with the form.

#include "editors/CommandEditor_Controls.h"
#include "editors/visual/MirevoObjectSetParametersEditor_Internal.h"

// Creates the widgets of the editor's tab pages and ties them to one working copy of the settings,
// NewSetParametersStatus. A build method fetches its page, fills it through local lambdas that
// store the new widgets in members, and then connects the signals. At run time a handler written
// here first asks IsSetParametersFormUpdating, then writes its field of the working copy, then
// calls Force_Alles_Anzeigen. Default buttons take the same path with values from
// MirevoDefaultSetParametersStatus. Connections that need a widget pointer come after the call
// that creates the widget, because the pointer is copied at that moment.
void TForm_MirevoObjectSetParametersCommandEditor::BuildConnectionsPage() {
    TabSheet_Connection = CommandEditorPage(QStringLiteral("TabSheet_Connection"));
    // The cast is unchecked, so it relies on CommandEditorPage giving the page a QVBoxLayout.
    // Widgets go into this column in call order, which fixes their order from top to bottom.
    auto* column = static_cast<QVBoxLayout*>(TabSheet_Connection->layout());
    const QString relHint = QStringLiteral("Set relative address for all selected commands");
    const QString absHint = QStringLiteral("Set absolute destination address for all selected commands");
    // One connection group: spin, info label, Default and the selected pair.
    auto group = [&](const QString& Name, const QString& Caption, QSpinBox*& Spin, const QString& SpinName,
                     QLabel*& Info, const QString& InfoName, QPushButton*& Default, const QString& DefaultName,
                     QCheckBox*& Rel, const QString& RelName, QCheckBox*& Abs, const QString& AbsName) {
        // The widget parameters are references to the form's pointer members, so assigning them
        // here fills the members. A member must not be used before the group call that creates it.
        QGroupBox* box = setParametersGroup(Name, Caption, TabSheet_Connection);
        QGridLayout* grid = setParametersGrid(box);
        Spin = setParametersSpin(SpinName, box, -cSetParametersAddressRange, cSetParametersAddressRange);
        Info = CommandEditorNamed(new QLabel(box), InfoName);
        Default = setParametersButton(DefaultName, QStringLiteral("Default"), box);
        Rel = setParametersSelectedBox(RelName, box, QStringLiteral("relative"), relHint);
        Abs = setParametersSelectedBox(AbsName, box, QStringLiteral("absolute"), absHint);
        grid->addWidget(new QLabel(QStringLiteral("Relative address:"), box), 1, 0);
        grid->addWidget(Spin, 1, 1);
        grid->addWidget(Info, 1, 2);
        grid->addWidget(Default, 1, 3);
        // The selected pair stands one above the other in column 4, in rows 0 and 1. That leaves
        // cell (0, 0) empty, which the object connection later uses for its extra check box.
        grid->addWidget(Rel, 0, 4);
        grid->addWidget(Abs, 1, 4);
        // Column 2 holds the info label. Giving it the stretch lets its text take up spare width
        // while the spin box and the buttons keep their size.
        grid->setColumnStretch(2, 1);
        setParametersExclusive(Rel, Abs);
        column->addWidget(box);
        // The init capture copies the widget pointer, so the one handler can tell which spin box
        // changed. valueChanged is emitted for values set by code as well as by the user, so
        // SpinEdit_ConnectionChange also runs when the form fills the spin box, unless signals are
        // blocked.
        connect(Spin, &QSpinBox::valueChanged, this, [this, S = Spin] { SpinEdit_ConnectionChange(S); });
        return box;
    };
    // The returned box is kept because this group gets one more control. The other arguments are
    // pairs of a member to fill and the object name for it, so the two must be kept in step.
    GroupBox_TrackConnection = group(
        QStringLiteral("GroupBox_TrackConnection"), QStringLiteral("Object-coordinates connection"),
        SpinEdit_ConnectToObject, QStringLiteral("SpinEdit_ConnectToObject"), Label_ConnectToObjectInfo,
        QStringLiteral("Label_ConnectToObjectInfo"), Button_ConnectToTrackDefaultValues,
        QStringLiteral("Button_ConnectToTrackDefaultValues"), CheckBox_Selected_ConnectedToTrack_Relative,
        QStringLiteral("CheckBox_Selected_ConnectedToTrack_Relative"), CheckBox_Selected_ConnectedToTrack_Absolute,
        QStringLiteral("CheckBox_Selected_ConnectedToTrack_Absolute"));
    CheckBox_ConnectToObject_Used = new QCheckBox(GroupBox_TrackConnection);
    CheckBox_ConnectToObject_Used->setObjectName(QStringLiteral("CheckBox_ConnectToObject_Used"));
    CheckBox_ConnectToObject_Used->setToolTip(
        QStringLiteral("Check, if you want to connect this object to another one..."));
    // setParametersGrid is called again on a box that already has its grid. The page depends on
    // getting that same grid back, so that the check box lands in the free cell (0, 0) above the
    // address label.
    setParametersGrid(GroupBox_TrackConnection)->addWidget(CheckBox_ConnectToObject_Used, 0, 0);
    // clicked is emitted for user clicks but not for setChecked, so filling the box from code does
    // not start this handler.
    connect(CheckBox_ConnectToObject_Used, &QCheckBox::clicked, this, [this] { CheckBox_ConnectToObject_UsedClick(); });
    GroupBox_SceneConnection = group(
        QStringLiteral("GroupBox_SceneConnection"), QStringLiteral("Object is part of scene"), SpinEdit_ConnectToScene,
        QStringLiteral("SpinEdit_ConnectToScene"), Label_ConnectToSceneInfo, QStringLiteral("Label_ConnectToSceneInfo"),
        Button_Default_ConnectToScene, QStringLiteral("Button_Default_ConnectToScene"),
        CheckBox_Selected_ConnectedToScene_Relative, QStringLiteral("CheckBox_Selected_ConnectedToScene_Relative"),
        CheckBox_Selected_ConnectedToScene_Absolute, QStringLiteral("CheckBox_Selected_ConnectedToScene_Absolute"));
    GroupBox_Rendertarget_Object = group(
        QStringLiteral("GroupBox_Rendertarget_Object"), QStringLiteral("Draw to Rendertarget of object"),
        SpinEdit_Rendertarget_Object, QStringLiteral("SpinEdit_Rendertarget_Object"), Label_ConnectToRendertargetInfo,
        QStringLiteral("Label_ConnectToRendertargetInfo"), Button_Default_RendertargetObject,
        QStringLiteral("Button_Default_RendertargetObject"), CheckBox_Selected_Rendertarget_Object_Relative,
        QStringLiteral("CheckBox_Selected_Rendertarget_Object_Relative"),
        CheckBox_Selected_Rendertarget_Object_Absolute,
        QStringLiteral("CheckBox_Selected_Rendertarget_Object_Absolute"));
    SpinEdit_Rendertarget_Object->setToolTip(QStringLiteral("Relative address of device to render to (0 = Screen)"));
    // The texture level accepts 0 to 2. It is created after the group call because it needs
    // GroupBox_Rendertarget_Object as its parent.
    SpinEdit_Rendertarget_TexLevel =
        setParametersSpin(QStringLiteral("SpinEdit_Rendertarget_TexLevel"), GroupBox_Rendertarget_Object, 0, 2);
    SpinEdit_Rendertarget_TexLevel->setToolTip(
        QStringLiteral("0 = Image, 1 = mask1 (This level must be set to rendertarget in the referenced object)"));
    // The group lambda uses rows 0 and 1, so the texture level goes into row 2 of the same grid.
    setParametersGrid(GroupBox_Rendertarget_Object)
        ->addWidget(new QLabel(QStringLiteral("Texture level:"), GroupBox_Rendertarget_Object), 2, 0);
    setParametersGrid(GroupBox_Rendertarget_Object)->addWidget(SpinEdit_Rendertarget_TexLevel, 2, 1);
    // The level shares the change handler of the address spin boxes and passes its own pointer, so
    // that handler must know this widget besides the four addresses.
    connect(SpinEdit_Rendertarget_TexLevel, &QSpinBox::valueChanged, this,
            [this] { SpinEdit_ConnectionChange(SpinEdit_Rendertarget_TexLevel); });
    CheckBox_Rendertarget_FitBaseAspectRatio =
        new QCheckBox(QStringLiteral("Fit base aspect ratio to rendertarget"), TabSheet_Connection);
    CheckBox_Rendertarget_FitBaseAspectRatio->setObjectName(QStringLiteral("CheckBox_Rendertarget_FitBaseAspectRatio"));
    CheckBox_Rendertarget_FitBaseAspectRatio->setToolTip(QStringLiteral(
        "Try to fit own load-object commands base aspect ratio to referenced rendertarget (if there is one...)"));
    // Added between two group calls, this check box ends up directly under the rendertarget group
    // it belongs to, but outside its frame.
    column->addWidget(CheckBox_Rendertarget_FitBaseAspectRatio);
    GroupBox_ConnectedShaderUsesScene =
        group(QStringLiteral("GroupBox_ConnectedShaderUsesScene"), QStringLiteral("Shader uses additional scene"),
              SpinEdit_ConnectedShaderUsesScene, QStringLiteral("SpinEdit_ConnectedShaderUsesScene"),
              Label_ConnectedShaderUsesSceneInfo, QStringLiteral("Label_ConnectedShaderUsesSceneInfo"),
              Button_Default_ConnectedShaderUsesScene, QStringLiteral("Button_Default_ConnectedShaderUsesScene"),
              CheckBox_Selected_ConnectedShaderUsesScene_Relative,
              QStringLiteral("CheckBox_Selected_ConnectedShaderUsesScene_Relative"),
              CheckBox_Selected_ConnectedShaderUsesScene_Absolute,
              QStringLiteral("CheckBox_Selected_ConnectedShaderUsesScene_Absolute"));
    // The stretch at the end takes the spare height, so the groups stay together at the top of the
    // page.
    column->addStretch(1);

    // A static reference has static storage, so the click lambdas below can use D without
    // capturing it and still reach it long after this method has returned. An ordinary local
    // captured by reference would be gone by then.
    static const TQMX_SetParametersStatus& D = MirevoDefaultSetParametersStatus();
    // Wires one Default button. Apply is copied into the connection, since the parameter itself
    // ends with this call, and it holds just the assignments. The guard and the refresh are
    // written once for the four buttons.
    auto defaults = [this](QPushButton* Button, std::function<void()> Apply) {
        connect(Button, &QPushButton::clicked, this, [this, Apply] {
            // While the form is being filled from the working copy, controls and copy may disagree
            // for a moment. Returning here keeps a handler from writing in that state.
            if (IsSetParametersFormUpdating()) return;
            Apply();
            // The refresh comes after the write. In the opposite order it would still work with
            // the old values.
            Force_Alles_Anzeigen();
        });
    };
    // Resets the address alone through the working copy. The spin box is not touched here, so its
    // display depends on the refresh that follows Apply.
    defaults(Button_ConnectToTrackDefaultValues,
             [this] { NewSetParametersStatus.ConnectedToObject = D.ConnectedToObject; });
    defaults(Button_Default_ConnectToScene, [this] { NewSetParametersStatus.ConnectedToScene = D.ConnectedToScene; });
    defaults(Button_Default_ConnectedShaderUsesScene,
             [this] { NewSetParametersStatus.ConnectedShaderUsesScene = D.ConnectedShaderUsesScene; });
    // One button covers three fields, as the device and the texture level together describe the
    // target. Resetting only the address would leave a level chosen for another device.
    defaults(Button_Default_RendertargetObject, [this] {
        NewSetParametersStatus.Rendertarget_RelativeDevice = D.Rendertarget_RelativeDevice;
        NewSetParametersStatus.Rendertarget_RelativeDevice_Nr = D.Rendertarget_RelativeDevice_Nr;
        NewSetParametersStatus.Rendertarget_TextureLevel = D.Rendertarget_TextureLevel;
    });
}

// Builds three pages in one go: drawing, rotation order and depth. The check boxes of the drawing
// and depth pages are connected together near the end through boolBox, so that block has to stay
// below the creation of both pages.
void TForm_MirevoObjectSetParametersCommandEditor::BuildDrawingPages() {
    static const TQMX_SetParametersStatus& D = MirevoDefaultSetParametersStatus();
    // ---- Drawing
    TabSheet_DrawOrder = CommandEditorPage(QStringLiteral("TabSheet_DrawOrder"));
    auto* column = static_cast<QVBoxLayout*>(TabSheet_DrawOrder->layout());
    QGroupBox* order = setParametersGroup(QStringLiteral("GroupBox_DrawOrder"),
                                          QStringLiteral("Draw order   (Tracks with lower value are drawn first)"),
                                          TabSheet_DrawOrder);
    // The limits are one million either way, so tracks can be placed before or after those that
    // keep the default order.
    SpinEdit_DrawOrder = setParametersSpin(QStringLiteral("SpinEdit_DrawOrder"), order, -1000000, 1000000);
    // The caption is fixed text, while the click handler takes its value from D.DrawOrder. If the
    // default ever changes, this text has to be changed with it.
    Button_DrawOrderDefaultValue =
        setParametersButton(QStringLiteral("Button_DrawOrderDefaultValue"), QStringLiteral("0"), order);
    CheckBox_Selected_DrawOrder_Absolute =
        setParametersSelectedBox(QStringLiteral("CheckBox_Selected_DrawOrder_Absolute"), order, QStringLiteral(" "),
                                 QStringLiteral("Set this draw order for all selected commands"));
    CheckBox_Selected_DrawOrder_Relative =
        setParametersSelectedBox(QStringLiteral("CheckBox_Selected_DrawOrder_Relative"), order, QStringLiteral("rel."),
                                 QStringLiteral("Change draw order relative for all selected commands"));
    setParametersExclusive(CheckBox_Selected_DrawOrder_Absolute, CheckBox_Selected_DrawOrder_Relative);
    setParametersGrid(order)->addWidget(SpinEdit_DrawOrder, 0, 0);
    setParametersGrid(order)->addWidget(Button_DrawOrderDefaultValue, 0, 1);
    setParametersGrid(order)->addWidget(CheckBox_Selected_DrawOrder_Relative, 0, 2);
    setParametersGrid(order)->addWidget(CheckBox_Selected_DrawOrder_Absolute, 0, 3);
    column->addWidget(order);
    connect(SpinEdit_DrawOrder, &QSpinBox::valueChanged, this, [this] { SpinEdit_DrawOrderChange(); });
    // Writes the working copy and not the spin box. The new number reaches the spin box through
    // the refresh.
    connect(Button_DrawOrderDefaultValue, &QPushButton::clicked, this, [this] {
        if (IsSetParametersFormUpdating()) return;
        NewSetParametersStatus.DrawOrder = D.DrawOrder;
        Force_Alles_Anzeigen();
    });

    // Makes a box with one radio button for each item and returns it, with the button group and
    // the selected box handed back through references. It captures the page column by reference,
    // which is fine because it is only called inside this method.
    auto radioGroup = [&](const QString& Name, const QString& Caption, const QStringList& Items, QButtonGroup*& Group,
                          QCheckBox*& Selected, const QString& SelectedName) {
        QGroupBox* box = setParametersGroup(Name, Caption, TabSheet_DrawOrder);
        // The QButtonGroup is not a widget. It gives the radio buttons their ids and the single
        // idClicked signal used below, and as a child of the box it is deleted with it.
        Group = new QButtonGroup(box);
        for (int i = 0; i < Items.size(); ++i) {
            auto* radio = new QRadioButton(Items[i], box);
            // The button id is the item's index, and the handlers cast that id straight to the
            // enum. The third item gets id 2 and later becomes TDrawFillMode(2), so the name lists
            // must follow the order of their enums without gaps.
            Group->addButton(radio, i);
            setParametersGrid(box)->addWidget(radio, i, 0);
        }
        Selected = setParametersSelectedBox(SelectedName, box);
        setParametersGrid(box)->addWidget(Selected, 0, 1, Qt::AlignRight);
        column->addWidget(box);
        return box;
    };
    // The enum behind these ids is TDrawMethod, so SetParametersDrawMethodNames has to list its
    // names in that order.
    RadioGroup_DrawingMethod = radioGroup(QStringLiteral("RadioGroup_DrawingMethod"), QStringLiteral("Drawing method"),
                                          SetParametersDrawMethodNames(), RadioGroup_DrawingMethod_Items,
                                          CheckBox_Selected_DrawMethod, QStringLiteral("CheckBox_Selected_DrawMethod"));
    // Hidden, not left out: the group, its buttons and its selected box still exist, so code that
    // uses these members finds valid widgets. A hidden widget takes no room in the layout.
    RadioGroup_DrawingMethod->hide();
    RadioGroup_DrawingFillMode =
        radioGroup(QStringLiteral("RadioGroup_DrawingFillMode"), QStringLiteral("Fillmode"),
                   SetParametersFillModeNames(), RadioGroup_DrawingFillMode_Items, CheckBox_Selected_DrawingFillMode,
                   QStringLiteral("CheckBox_Selected_DrawingFillMode"));
    // idClicked is emitted when the user clicks a button, not when code checks one, so the refresh
    // does not come back here by selecting a radio button.
    connect(RadioGroup_DrawingMethod_Items, &QButtonGroup::idClicked, this, [this](int Id) {
        if (IsSetParametersFormUpdating()) return;
        NewSetParametersStatus.DrawMethod = TDrawMethod(Id);
        Force_Alles_Anzeigen();
    });
    connect(RadioGroup_DrawingFillMode_Items, &QButtonGroup::idClicked, this, [this](int Id) {
        if (IsSetParametersFormUpdating()) return;
        NewSetParametersStatus.DrawFillMode = TDrawFillMode(Id);
        Force_Alles_Anzeigen();
    });

    // This option acts on rendertargets, not on the object's own drawing. Its selected box is a
    // separate mark beside it, and only the option itself is connected to the working copy below.
    QGroupBox* clearing = setParametersGroup(QStringLiteral("GroupBox_RendertargetClearing"),
                                             QStringLiteral("Rendertarget clearing"), TabSheet_DrawOrder);
    CheckBox_ClearRendertargetEnabled =
        CommandEditorNamed(new QCheckBox(QStringLiteral("Clear rendertarget(s) each frame (Default: ON)"), clearing),
                           QStringLiteral("CheckBox_ClearRendertargetEnabled"));
    CheckBox_ClearRendertargetEnabled->setToolTip(
        QStringLiteral("If object has rendertarget(s): Clear it before drawing to (if any object draws to it at all)"));
    CheckBox_Selected_ClearRendertargetEnabled =
        setParametersSelectedBox(QStringLiteral("CheckBox_Selected_ClearRendertargetEnabled"), clearing);
    setParametersGrid(clearing)->addWidget(CheckBox_ClearRendertargetEnabled, 0, 0);
    setParametersGrid(clearing)->addWidget(CheckBox_Selected_ClearRendertargetEnabled, 0, 1, Qt::AlignRight);
    column->addWidget(clearing);
    QGroupBox* culling = setParametersGroup(QStringLiteral("GroupBox_FrontCounterClockwise"), QStringLiteral("Culling"),
                                            TabSheet_DrawOrder);
    // The click handler is attached further down by boolBox, together with the other plain on/off
    // options.
    CheckBox_FrontCounterClockwise = CommandEditorNamed(new QCheckBox(QStringLiteral("FrontCounterClockwise"), culling),
                                                        QStringLiteral("CheckBox_FrontCounterClockwise"));
    CheckBox_FrontCounterClockwise->setToolTip(
        QStringLiteral("Defines which trianlge drawing direction is defined as front"));
    CheckBox_Selected_Culling = setParametersSelectedBox(QStringLiteral("CheckBox_Selected_Culling"), culling);
    setParametersGrid(culling)->addWidget(CheckBox_FrontCounterClockwise, 0, 0);
    setParametersGrid(culling)->addWidget(CheckBox_Selected_Culling, 0, 1, Qt::AlignRight);
    column->addWidget(culling);
    column->addStretch(1);

    // ---- Rotation order
    TabSheet_RotationOrder = CommandEditorPage(QStringLiteral("TabSheet_RotationOrder"));
    auto* rotation = static_cast<QVBoxLayout*>(TabSheet_RotationOrder->layout());
    rotation->addWidget(new QLabel(QStringLiteral("Rotation order"), TabSheet_RotationOrder));
    ListBox_RotationOrder =
        CommandEditorNamed(new QListWidget(TabSheet_RotationOrder), QStringLiteral("ListBox_RotationOrder"));
    // The row number is cast to TRotationOrder in the handler below, so the names must stand in
    // enum order. Sorting this list or inserting a heading row would select the wrong rotation.
    ListBox_RotationOrder->addItems(SetParametersRotationOrderNames());
    Button_RotationOrderDefaultValues = setParametersButton(QStringLiteral("Button_RotationOrderDefaultValues"),
                                                            QStringLiteral("Default"), TabSheet_RotationOrder);
    CheckBox_Selected_RotationOrder =
        setParametersSelectedBox(QStringLiteral("CheckBox_Selected_RotationOrder"), TabSheet_RotationOrder);
    // The list has stretch 1 and fills the width. The button and the selected box are aligned to
    // the top, as they would otherwise be centred beside the tall list.
    auto* rotationRow = new QHBoxLayout;
    rotationRow->addWidget(ListBox_RotationOrder, 1);
    rotationRow->addWidget(Button_RotationOrderDefaultValues, 0, Qt::AlignTop);
    rotationRow->addWidget(CheckBox_Selected_RotationOrder, 0, Qt::AlignTop);
    rotation->addLayout(rotationRow);
    connect(ListBox_RotationOrder, &QListWidget::currentRowChanged, this, [this](int Row) {
        // currentRowChanged is also emitted when code changes the row, and it reports -1 when no
        // row is current. The first test stops a refresh from writing back into the copy, and the
        // second keeps -1 from being cast to an enum value.
        if (IsSetParametersFormUpdating() || Row < 0) return;
        NewSetParametersStatus.RotationOrder = TRotationOrder(Row);
        Force_Alles_Anzeigen();
    });
    // Only the working copy changes here. If the refresh then moves the list's row, the row
    // handler is entered again, and its updating test is what ends that round.
    connect(Button_RotationOrderDefaultValues, &QPushButton::clicked, this, [this] {
        if (IsSetParametersFormUpdating()) return;
        NewSetParametersStatus.RotationOrder = D.RotationOrder;
        Force_Alles_Anzeigen();
    });

    // ---- Depth
    TabSheet_DepthTesting = CommandEditorPage(QStringLiteral("TabSheet_DepthTesting"));
    auto* depth = static_cast<QVBoxLayout*>(TabSheet_DepthTesting->layout());
    auto* depthRow = new QHBoxLayout;
    CheckBox_DepthTesting =
        CommandEditorNamed(new QCheckBox(QStringLiteral("Depth-testing enabled"), TabSheet_DepthTesting),
                           QStringLiteral("CheckBox_DepthTesting"));
    Button_DepthTestingDefaultValues = setParametersButton(QStringLiteral("Button_DepthTestingDefaultValues"),
                                                           QStringLiteral("Default"), TabSheet_DepthTesting);
    CheckBox_Selected_Depth =
        setParametersSelectedBox(QStringLiteral("CheckBox_Selected_Depth"), TabSheet_DepthTesting);
    depthRow->addWidget(CheckBox_DepthTesting, 1);
    depthRow->addWidget(Button_DepthTestingDefaultValues);
    depthRow->addWidget(CheckBox_Selected_Depth);
    depth->addLayout(depthRow);
    depth->addWidget(new QLabel(QStringLiteral("Depth function"), TabSheet_DepthTesting));
    ListBox_DepthFunction =
        CommandEditorNamed(new QListWidget(TabSheet_DepthTesting), QStringLiteral("ListBox_DepthFunction"));
    depth->addWidget(ListBox_DepthFunction);
    QGroupBox* zbuffer = setParametersGroup(QStringLiteral("GroupBox_ZBufferOptions"),
                                            QStringLiteral("Z-buffer options"), TabSheet_DepthTesting);
    // The apostrophe is the character U+00B4, written as an escape so that the caption does not
    // depend on the encoding of the source file.
    CheckBox_ZBufferReadOnly = CommandEditorNamed(new QCheckBox(QStringLiteral("Don\u00b4t modify z-buffer"), zbuffer),
                                                  QStringLiteral("CheckBox_ZBufferReadOnly"));
    CheckBox_ZBufferClearBefore =
        CommandEditorNamed(new QCheckBox(QStringLiteral("Clear z-buffer before drawing"), zbuffer),
                           QStringLiteral("CheckBox_ZBufferClearBefore"));
    MouseUpDownEdit_ZBufferClearValue =
        CommandEditorNamed(new TMouseUpDownEdit(zbuffer), QStringLiteral("MouseUpDownEdit_ZBufferClearValue"));
    MouseUpDownEdit_ZBufferClearValue->SetStepsPixel(10);
    // The two check boxes span both columns. The clear value below needs them separately, one for
    // its label and one for its edit field.
    setParametersGrid(zbuffer)->addWidget(CheckBox_ZBufferReadOnly, 0, 0, 1, 2);
    setParametersGrid(zbuffer)->addWidget(CheckBox_ZBufferClearBefore, 1, 0, 1, 2);
    setParametersGrid(zbuffer)->addWidget(new QLabel(QStringLiteral("clear value (0..1)"), zbuffer), 2, 0);
    setParametersGrid(zbuffer)->addWidget(MouseUpDownEdit_ZBufferClearValue, 2, 1);
    depth->addWidget(zbuffer);
    // One handler for every plain bool option: the pointer to member names the field to write, and
    // clicked delivers the new state. With the DepthTestEnabled pointer, for example, switching
    // the box off stores false in NewSetParametersStatus.DepthTestEnabled. Further bool options
    // need only another call, placed after their check box has been created.
    auto boolBox = [this](QCheckBox* Box, bool TQMX_SetParametersStatus::*Field) {
        connect(Box, &QCheckBox::clicked, this, [this, Field](bool On) {
            if (IsSetParametersFormUpdating()) return;
            NewSetParametersStatus.*Field = On;
            Force_Alles_Anzeigen();
        });
    };
    // The first two boxes stand on the drawing page and the other three on the depth page. A box
    // and its field are matched only by these lines.
    boolBox(CheckBox_FrontCounterClockwise, &TQMX_SetParametersStatus::FrontCounterClockwise);
    boolBox(CheckBox_ClearRendertargetEnabled, &TQMX_SetParametersStatus::ClearRendertargetEnabled);
    boolBox(CheckBox_DepthTesting, &TQMX_SetParametersStatus::DepthTestEnabled);
    boolBox(CheckBox_ZBufferReadOnly, &TQMX_SetParametersStatus::ZBufferReadOnly);
    boolBox(CheckBox_ZBufferClearBefore, &TQMX_SetParametersStatus::ZBufferClearbefore);
    // As with the rotation list, code can change the row too and -1 means no row, hence both
    // tests.
    connect(ListBox_DepthFunction, &QListWidget::currentRowChanged, this, [this](int Row) {
        if (IsSetParametersFormUpdating() || Row < 0) return;
        // The row is stored as a plain number with no translation, so the order of the entries in
        // this list defines what a stored DepthFunc means.
        NewSetParametersStatus.DepthFunc = Row;
        Force_Alles_Anzeigen();
    });
    // textChanged is emitted for setText as well as for typing. Code that writes this field from
    // the working copy therefore has to block the signal, as the Default handler below does, or
    // the text would be read back.
    connect(MouseUpDownEdit_ZBufferClearValue, &QLineEdit::textChanged, this,
            [this] { MouseUpDownEdit_ZBufferClearValueChange(); });
    // Besides the fields of this page it resets ClearRendertargetEnabled, whose check box is on
    // the drawing page. A click here can therefore change a setting the user does not see at that
    // moment.
    connect(Button_DepthTestingDefaultValues, &QPushButton::clicked, this, [this] {
        if (IsSetParametersFormUpdating()) return;
        NewSetParametersStatus.ClearRendertargetEnabled = D.ClearRendertargetEnabled;
        NewSetParametersStatus.DepthTestEnabled = D.DepthTestEnabled;
        NewSetParametersStatus.ZBufferReadOnly = D.ZBufferReadOnly;
        NewSetParametersStatus.ZBufferClearbefore = D.ZBufferClearbefore;
        NewSetParametersStatus.ZBufferClearValue = D.ZBufferClearValue;
        NewSetParametersStatus.DepthFunc = D.DepthFunc;
        // The clear value's text follows the copy.
        const QSignalBlocker block(MouseUpDownEdit_ZBufferClearValue);
        // The blocker keeps this setText from reaching the textChanged handler, which would take
        // the rounded text for new input. It lives to the end of the lambda, so the edit field
        // also stays silent during the refresh below.
        MouseUpDownEdit_ZBufferClearValue->setText(
            FloatToStrTrim(NewSetParametersStatus.ZBufferClearValue, false, 7, false));
        Force_Alles_Anzeigen();
    });
}

// The page shows one texture stage at a time. TexLevel holds the index of that stage, and the
// group controls and their Default buttons work on it, so the same widgets serve each stage in
// turn. Only the two "all stages" commands reach beyond the current one.
void TForm_MirevoObjectSetParametersCommandEditor::BuildTexturesPage() {
    TabSheet_MaskTextureSettings = CommandEditorPage(QStringLiteral("TabSheet_MaskTextureSettings"));
    auto* column = static_cast<QVBoxLayout*>(TabSheet_MaskTextureSettings->layout());
    QWidget* page = TabSheet_MaskTextureSettings;
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Stage:"), page));
    ComboBox_TexLevel = CommandEditorNamed(new QComboBox(page), QStringLiteral("ComboBox_TexLevel"));
    // The form sees this combo box's events before the box itself does, so the form's eventFilter
    // can act on or swallow them.
    ComboBox_TexLevel->installEventFilter(this);
    bar->addWidget(ComboBox_TexLevel, 1);
    Button_Default_Textures_AllStages =
        setParametersButton(QStringLiteral("Button_Default_Textures_AllStages"), QStringLiteral("Default all"), page,
                            QStringLiteral("Reset all stages to default"));
    Button_Default_Textures_Stage =
        setParametersButton(QStringLiteral("Button_Default_Textures_Stage"), QStringLiteral("Default"), page,
                            QStringLiteral("Reset complete stage to default"));
    // Each menu is a child of its button and is deleted with it. The actions are kept in members,
    // as the menus themselves are only local variables here.
    auto* allMenu = new QMenu(Button_Default_Textures_AllStages);
    MI_Default_TexStage_All =
        allMenu->addAction(QStringLiteral("Default ALL stages for all selected Set-parameters commands"));
    MI_Default_TexStage_All->setObjectName(QStringLiteral("MI_Default_TexStage_All"));
    auto* stageMenu = new QMenu(Button_Default_Textures_Stage);
    MI_Default_TexStage_Current =
        stageMenu->addAction(QStringLiteral("Default this stage for all selected Set-parameters commands"));
    MI_Default_TexStage_Current->setObjectName(QStringLiteral("MI_Default_TexStage_Current"));
    // The button itself resets; its menu (right click) offers the selected variant.
    for (QPushButton* button : {Button_Default_Textures_AllStages, Button_Default_Textures_Stage})
        button->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives the position in the button's own coordinates, while popup wants screen
    // coordinates, hence mapToGlobal. popup returns at once, and the choice arrives later through
    // the action's triggered signal. The menu pointer is captured by value because the local
    // variable ends with this method.
    connect(Button_Default_Textures_AllStages, &QWidget::customContextMenuRequested, this,
            [allMenu, this](const QPoint& At) { allMenu->popup(Button_Default_Textures_AllStages->mapToGlobal(At)); });
    connect(Button_Default_Textures_Stage, &QWidget::customContextMenuRequested, this,
            [stageMenu, this](const QPoint& At) { stageMenu->popup(Button_Default_Textures_Stage->mapToGlobal(At)); });
    bar->addWidget(Button_Default_Textures_AllStages);
    bar->addWidget(Button_Default_Textures_Stage);
    column->addLayout(bar);
    // currentIndexChanged also reacts to code. Adding the first entry to an empty combo box moves
    // the index from -1 to 0, so merely filling the stage list can run ComboBox_TexLevelChange.
    connect(ComboBox_TexLevel, &QComboBox::currentIndexChanged, this, [this] { ComboBox_TexLevelChange(); });
    connect(Button_Default_Textures_AllStages, &QPushButton::clicked, this,
            [this] { Button_Default_Textures_AllStagesClick(); });
    // Resets the whole current stage, whereas the Default buttons inside the groups below reset
    // just the fields of their group. TexLevel is read at the time of the click.
    connect(Button_Default_Textures_Stage, &QPushButton::clicked, this, [this] {
        if (IsSetParametersFormUpdating()) return;
        Default_TextureStage(TexLevel);
        Force_Alles_Anzeigen();
    });
    // Both actions share one method. The argument chooses between every stage (true) and the
    // current one (false), and the change goes to the selected commands and not just to the one
    // being edited.
    connect(MI_Default_TexStage_All, &QAction::triggered, this, [this] { DefaultTextureStagesForSelected(true); });
    connect(MI_Default_TexStage_Current, &QAction::triggered, this, [this] { DefaultTextureStagesForSelected(false); });

    QGroupBox* coordinates =
        setParametersGroup(QStringLiteral("GroupBox_Textures_Coordinates"), QStringLiteral("Coordinates"), page);
    // The check box has no caption. It stands in front of the address spin box in the same row and
    // is explained by its tooltip.
    CheckBox_MaskCoordinateDevice =
        CommandEditorNamed(new QCheckBox(coordinates), QStringLiteral("CheckBox_MaskCoordinateDevice"));
    CheckBox_MaskCoordinateDevice->setToolTip(QStringLiteral("Check, if you want to animate this mask"));
    SpinEdit_Textures_CoordinateDeviceToUse =
        setParametersSpin(QStringLiteral("SpinEdit_Textures_CoordinateDeviceToUse"), coordinates,
                          -cSetParametersAddressRange, cSetParametersAddressRange);
    SpinEdit_Textures_CoordinateDeviceToUse->setToolTip(
        QStringLiteral("Select the relative address of the device to use the mask-coordinates from"));
    Label_MaskCoordinateDeviceInfo =
        CommandEditorNamed(new QLabel(coordinates), QStringLiteral("Label_MaskCoordinateDeviceInfo"));
    Button_Default_Textures_Coordinates =
        setParametersButton(QStringLiteral("Button_Default_Textures_Coordinates"), QStringLiteral("Default"),
                            coordinates, QStringLiteral("Set to default values"));
    CheckBox_Selected_Textures_CoordinateDeviceToUse_Absolute = setParametersSelectedBox(
        QStringLiteral("CheckBox_Selected_Textures_CoordinateDeviceToUse_Absolute"), coordinates,
        QStringLiteral("absolute"), QStringLiteral("Set absolute coordinate devices for all selected commands"));
    CheckBox_Selected_Textures_CoordinateDeviceToUse_Relative = setParametersSelectedBox(
        QStringLiteral("CheckBox_Selected_Textures_CoordinateDeviceToUse_Relative"), coordinates,
        QStringLiteral("relative"), QStringLiteral("Set relative coordinate addresses for all selected commands"));
    // The order of columns follows the connection groups, with the info label in the stretching
    // column 2 and the selected pair in column 4, so both pages read alike.
    QGridLayout* cg = setParametersGrid(coordinates);
    cg->addWidget(CheckBox_MaskCoordinateDevice, 0, 0);
    cg->addWidget(SpinEdit_Textures_CoordinateDeviceToUse, 0, 1);
    cg->addWidget(Label_MaskCoordinateDeviceInfo, 0, 2);
    cg->addWidget(Button_Default_Textures_Coordinates, 0, 3);
    cg->addWidget(CheckBox_Selected_Textures_CoordinateDeviceToUse_Relative, 0, 4);
    cg->addWidget(CheckBox_Selected_Textures_CoordinateDeviceToUse_Absolute, 1, 4);
    cg->setColumnStretch(2, 1);
    column->addWidget(coordinates);
    connect(CheckBox_MaskCoordinateDevice, &QCheckBox::clicked, this, [this] { CheckBox_MaskCoordinateDeviceClick(); });
    // This signal also fires when the spin box is filled by code, for instance when another stage
    // is shown, so the handler has to cope with changes that the user did not make.
    connect(SpinEdit_Textures_CoordinateDeviceToUse, &QSpinBox::valueChanged, this,
            [this] { SpinEdit_Textures_CoordinateDeviceToUseChange(); });

    // Builds a group of combo boxes in one row. Each entry carries the address of a pointer
    // member, because the lambda has to create the box and store it there. The Default button and
    // the selected box follow in the next free columns.
    auto comboGroup = [&](const QString& Name, const QString& Caption, const QString& Hint,
                          std::vector<std::pair<const char*, QComboBox**>> Combos, QPushButton*& Default,
                          const QString& DefaultName, QCheckBox*& Selected, const QString& SelectedName) {
        QGroupBox* box = setParametersGroup(Name, Caption, page);
        if (!Hint.isEmpty()) box->setToolTip(Hint);
        QGridLayout* grid = setParametersGrid(box);
        int col = 0;
        for (auto& [label, combo] : Combos) {
            // An empty or null label uses up no column. For the filter group the boxes therefore
            // land in columns 0, 2 and 4 with labels in 1 and 3, followed by Default in 5 and the
            // selected box in 6. The addressing group has two labels, so its boxes are in 1 and 3.
            if (label && *label) grid->addWidget(new QLabel(QString::fromLatin1(label), box), 0, col++);
            *combo = new QComboBox(box);
            grid->addWidget(*combo, 0, col++);
            // col has already moved on to the next free column, so col - 1 is the one that holds
            // the combo box. Labels get no stretch.
            grid->setColumnStretch(col - 1, 1);
            // The pointer is copied because combo refers to an entry of the Combos vector, which
            // is destroyed when this lambda returns. activated is emitted only when the user picks
            // an entry, so showing another stage by setting the index does not write anything. The
            // copied pointer tells the shared handler which box was used.
            connect(*combo, &QComboBox::activated, this, [this, c = *combo] { Update_Section_Textures(c); });
        }
        Default = setParametersButton(DefaultName, QStringLiteral("Default"), box);
        Selected = setParametersSelectedBox(SelectedName, box);
        grid->addWidget(Default, 0, col++);
        grid->addWidget(Selected, 0, col);
        column->addWidget(box);
    };
    comboGroup(QStringLiteral("GroupBox_Textures_Filter"), QStringLiteral("Filter"),
               QStringLiteral("Filter-method used if one pixel of the mask is smaller than one pixel of the screen "
                              "(minification)"),
               {{"", &ComboBox_Textures_Filter},
                {"Max. anisotropy:", &ComboBox_Textures_MaxAnisotropy},
                {"Comparison func:", &ComboBox_Textures_ComarisonFunc}},
               Button_Default_Textures_Filter, QStringLiteral("Button_Default_Textures_Filter"),
               CheckBox_Selected_Textures_Filter, QStringLiteral("CheckBox_Selected_Textures_Filter"));
    comboGroup(QStringLiteral("GroupBox_Textures_CoordGen"), QStringLiteral("Coordinate-manipulation"), QString(),
               {{"", &ComboBox_Textures_AutoTexCoordGen}}, Button_Default_Textures_TexCoordsManipulation,
               QStringLiteral("Button_Default_Textures_TexCoordsManipulation"), CheckBox_Selected_Textures_CoordGen,
               QStringLiteral("CheckBox_Selected_Textures_CoordGen"));
    comboGroup(QStringLiteral("GroupBox_Textures_Addressing"), QStringLiteral("Addressing"),
               QStringLiteral("Texture-addressing-mode"),
               {{"U", &ComboBox_Textures_AddressingU}, {"V", &ComboBox_Textures_AddressingV}},
               Button_Default_Textures_Addressing, QStringLiteral("Button_Default_Textures_Addressing"),
               CheckBox_Selected_Textures_Addressing, QStringLiteral("CheckBox_Selected_Textures_Addressing"));
    comboGroup(QStringLiteral("GroupBox_Textures_Operation"), QStringLiteral("Operation"), QString(),
               {{"", &ComboBox_Textures_ColorOp}}, Button_Default_Textures_Operation,
               QStringLiteral("Button_Default_Textures_Operation"), CheckBox_Selected_Textures_Operation,
               QStringLiteral("CheckBox_Selected_Textures_Operation"));
    // comboGroup receives no names for its combo boxes, so they are set here. The list copies the
    // pointers, so this loop has to come after the four calls that create the boxes. A new combo
    // box needs a line here as well.
    for (auto [combo, name] : {std::pair{ComboBox_Textures_Filter, "ComboBox_Textures_Filter"},
                               {ComboBox_Textures_MaxAnisotropy, "ComboBox_Textures_MaxAnisotropy"},
                               {ComboBox_Textures_ComarisonFunc, "ComboBox_Textures_ComarisonFunc"},
                               {ComboBox_Textures_AutoTexCoordGen, "ComboBox_Textures_AutoTexCoordGen"},
                               {ComboBox_Textures_AddressingU, "ComboBox_Textures_AddressingU"},
                               {ComboBox_Textures_AddressingV, "ComboBox_Textures_AddressingV"},
                               {ComboBox_Textures_ColorOp, "ComboBox_Textures_ColorOp"}})
        combo->setObjectName(QString::fromLatin1(name));
    column->addStretch(1);

    static const TQMX_SetParametersStatus& D = MirevoDefaultSetParametersStatus();
    // Like the defaults helper of the connections page, but for settings held as one array element
    // for each stage. The assignments are passed in as a function that gets the copy to change and
    // the stage index.
    auto stageDefault = [this](QPushButton* Button, std::function<void(TQMX_SetParametersStatus&, int)> Apply) {
        connect(Button, &QPushButton::clicked, this, [this, Apply] {
            // TexLevel is checked at the time of the click, because it serves as an array index in
            // Apply. Valid values run from 0 to QMX_TextureSlots - 1. With anything else, such as
            // -1 for no stage, the click does nothing.
            if (IsSetParametersFormUpdating() || TexLevel < 0 || TexLevel >= QMX_TextureSlots) return;
            Apply(NewSetParametersStatus, TexLevel);
            Force_Alles_Anzeigen();
        });
    };
    // D is static, so these lambdas can use it with an empty capture list. Only element S is
    // copied, and the other stages keep their values.
    stageDefault(Button_Default_Textures_Coordinates,
                 [](TQMX_SetParametersStatus& W, int S) { W.UsedMaskCoords[S] = D.UsedMaskCoords[S]; });
    // The group has three combo boxes, so its button has to restore three fields. When a box is
    // added to a group, its field belongs in the matching function here.
    stageDefault(Button_Default_Textures_Filter, [](TQMX_SetParametersStatus& W, int S) {
        W.TexFilter[S] = D.TexFilter[S];
        W.MaxAnisotropy[S] = D.MaxAnisotropy[S];
        W.TexComparisonFunc[S] = D.TexComparisonFunc[S];
    });
    stageDefault(Button_Default_Textures_TexCoordsManipulation,
                 [](TQMX_SetParametersStatus& W, int S) { W.TexCoordOp[S] = D.TexCoordOp[S]; });
    stageDefault(Button_Default_Textures_Addressing, [](TQMX_SetParametersStatus& W, int S) {
        W.TexAddressU[S] = D.TexAddressU[S];
        W.TexAddressV[S] = D.TexAddressV[S];
    });
    stageDefault(Button_Default_Textures_Operation,
                 [](TQMX_SetParametersStatus& W, int S) { W.TexColorOp[S] = D.TexColorOp[S]; });
}

// Two rows of two groups. Unlike the texture page, the input widgets are created first, without a
// parent, by the combo and check helpers, and are then handed to the group helper, which puts them
// into its box. This lets one group mix combo boxes and check boxes.
void TForm_MirevoObjectSetParametersCommandEditor::BuildBlendingPage() {
    TabSheet_Blending = CommandEditorPage(QStringLiteral("TabSheet_Blending"));
    QWidget* page = TabSheet_Blending;
    auto* column = static_cast<QVBoxLayout*>(page->layout());
    auto group = [&](const QString& Name, const QString& Caption, std::vector<std::pair<const char*, QWidget*>> Items,
                     QPushButton*& Default, const QString& DefaultName, QCheckBox*& Selected,
                     const QString& SelectedName) {
        QGroupBox* box = setParametersGroup(Name, Caption, page);
        QGridLayout* grid = setParametersGrid(box);
        int row = 0;
        for (auto& [label, widget] : Items) {
            // The widgets arrive without a parent. From here on the box owns them and deletes them
            // with itself.
            widget->setParent(box);
            // With a null label the widget still goes to column 1, so the check boxes line up with
            // the combo boxes of the same group. The row is advanced with the widget, not with the
            // label.
            if (label) grid->addWidget(new QLabel(QString::fromLatin1(label), box), row, 0);
            grid->addWidget(widget, row++, 1);
        }
        grid->setColumnStretch(1, 1);
        Default = setParametersButton(DefaultName, QStringLiteral("Default"), box);
        Selected = setParametersSelectedBox(SelectedName, box);
        // Default and the selected box stay in row 0 however many rows the group has.
        grid->addWidget(Default, 0, 2);
        grid->addWidget(Selected, 0, 3);
        return box;
    };
    // Creates the box, stores it in the member and returns it as a QWidget pointer, the type that
    // the group's item list expects. The calls stand inside the argument list, so the members are
    // set before the group helper starts its work.
    auto combo = [](QComboBox*& Combo, const QString& Name) {
        Combo = CommandEditorNamed(new QComboBox, Name);
        return static_cast<QWidget*>(Combo);
    };
    auto check = [](QCheckBox*& Box, const QString& Name, const QString& Caption) {
        Box = CommandEditorNamed(new QCheckBox(Caption), Name);
        return static_cast<QWidget*>(Box);
    };
    auto* row = new QHBoxLayout;
    // The entries fill the rows from the top: SrcBlend in row 0, DestBlend in row 1 and BlendOp in
    // row 2. The alpha group beside it uses the same order, so matching settings stand level with
    // each other.
    row->addWidget(
        group(QStringLiteral("GroupBox_Blending_Alpha_RGB"), QStringLiteral("RGB"),
              {{"SrcBlend:", combo(ComboBox_Blending_SrcBlend, QStringLiteral("ComboBox_Blending_SrcBlend"))},
               {"DestBlend:", combo(ComboBox_Blending_DestBlend, QStringLiteral("ComboBox_Blending_DestBlend"))},
               {"BlendOp:", combo(ComboBox_Blending_BlendOp, QStringLiteral("ComboBox_Blending_BlendOp"))}},
              Button_Default_Blending_RGB, QStringLiteral("Button_Default_Blending_RGB"),
              CheckBox_Selected_Blending_RGB, QStringLiteral("CheckBox_Selected_Blending_RGB")));
    row->addWidget(group(
        QStringLiteral("GroupBox_Blending_Alpha"), QStringLiteral("Alpha"),
        {{"SrcBlend:", combo(ComboBox_Blending_SrcBlend_Alpha, QStringLiteral("ComboBox_Blending_SrcBlend_Alpha"))},
         {"DestBlend:", combo(ComboBox_Blending_DestBlend_Alpha, QStringLiteral("ComboBox_Blending_DestBlend_Alpha"))},
         {"BlendOp:", combo(ComboBox_Blending_BlendOp_Alpha, QStringLiteral("ComboBox_Blending_BlendOp_Alpha"))}},
        Button_Default_Blending_Alpha, QStringLiteral("Button_Default_Blending_Alpha"),
        CheckBox_Selected_Blending_Alpha, QStringLiteral("CheckBox_Selected_Blending_Alpha")));
    column->addLayout(row);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(
        group(QStringLiteral("GroupBox_Blending_State"), QStringLiteral("Blend State"),
              {{nullptr, check(CheckBox_Blending_AlphaToCoverage, QStringLiteral("CheckBox_Blending_AlphaToCoverage"),
                               QStringLiteral("AlphaToCoverage"))},
               {nullptr, check(CheckBox_Blending_IndependantBlend, QStringLiteral("CheckBox_Blending_IndependantBlend"),
                               QStringLiteral("IndependantBlend"))}},
              Button_Default_Blending_State, QStringLiteral("Button_Default_Blending_State"),
              CheckBox_Selected_Blending_State, QStringLiteral("CheckBox_Selected_Blending_State")));
    // The check box is created while the arguments of the group call above are evaluated, so the
    // tooltip cannot be set any earlier.
    CheckBox_Blending_IndependantBlend->setToolTip(QStringLiteral("Enable / Disable blend-mode"));
    row2->addWidget(
        group(QStringLiteral("GroupBox_Blending_Rendertarget"), QStringLiteral("Rendertarget"),
              {{nullptr, check(CheckBox_Blending_BlendingEnabled, QStringLiteral("CheckBox_Blending_BlendingEnabled"),
                               QStringLiteral("Blending enabled"))},
               {nullptr, check(CheckBox_Blending_LogicOp, QStringLiteral("CheckBox_Blending_LogicOp"),
                               QStringLiteral("LogicOp enabled"))},
               {"WriteMask", combo(ComboBox_Blending_WriteMask, QStringLiteral("ComboBox_Blending_WriteMask"))}},
              Button_Default_Blending_Rendertarget, QStringLiteral("Button_Default_Blending_Rendertarget"),
              CheckBox_Selected_Blending_Rendertarget, QStringLiteral("CheckBox_Selected_Blending_Rendertarget")));
    column->addLayout(row2);
    column->addStretch(1);
    // The list copies the pointers as they are now, so the loops must stay below the group calls.
    // Both use signals that only user actions emit, which lets the form set the controls without
    // starting the handler. Update_Section_Blending is told which control was used.
    for (QComboBox* box : {ComboBox_Blending_SrcBlend, ComboBox_Blending_DestBlend, ComboBox_Blending_BlendOp,
                           ComboBox_Blending_SrcBlend_Alpha, ComboBox_Blending_DestBlend_Alpha,
                           ComboBox_Blending_BlendOp_Alpha, ComboBox_Blending_WriteMask})
        connect(box, &QComboBox::activated, this, [this, box] { Update_Section_Blending(box); });
    for (QCheckBox* box : {CheckBox_Blending_AlphaToCoverage, CheckBox_Blending_IndependantBlend,
                           CheckBox_Blending_BlendingEnabled, CheckBox_Blending_LogicOp})
        connect(box, &QCheckBox::clicked, this, [this, box] { Update_Section_Blending(box); });

    static const TQMX_SetParametersStatus& D = MirevoDefaultSetParametersStatus();
    // Here Apply receives the working copy as a parameter, so the functions below need neither
    // this nor any other capture. The guard and the refresh stay in one place.
    auto defaults = [this](QPushButton* Button, std::function<void(TQMX_SetParametersStatus&)> Apply) {
        connect(Button, &QPushButton::clicked, this, [this, Apply] {
            if (IsSetParametersFormUpdating()) return;
            Apply(NewSetParametersStatus);
            Force_Alles_Anzeigen();
        });
    };
    // Restores only the three RGB fields. The alpha fields have their own button, so colour and
    // alpha blending can be reset independently.
    defaults(Button_Default_Blending_RGB, [](TQMX_SetParametersStatus& W) {
        W.BS_RT_BlendSourceFunc_RGB = D.BS_RT_BlendSourceFunc_RGB;
        W.BS_RT_BlendDestFunc_RGB = D.BS_RT_BlendDestFunc_RGB;
        W.BS_RT_BlendOp_RGB = D.BS_RT_BlendOp_RGB;
    });
    defaults(Button_Default_Blending_Alpha, [](TQMX_SetParametersStatus& W) {
        W.BS_RT_BlendSourceFunc_Alpha = D.BS_RT_BlendSourceFunc_Alpha;
        W.BS_RT_BlendDestFunc_Alpha = D.BS_RT_BlendDestFunc_Alpha;
        W.BS_RT_BlendOp_Alpha = D.BS_RT_BlendOp_Alpha;
    });
    defaults(Button_Default_Blending_State, [](TQMX_SetParametersStatus& W) {
        W.BS_AlphaToCoverage = D.BS_AlphaToCoverage;
        W.BS_IndependantBlend = D.BS_IndependantBlend;
    });
    defaults(Button_Default_Blending_Rendertarget, [](TQMX_SetParametersStatus& W) {
        W.BS_RT_BlendEnable = D.BS_RT_BlendEnable;
        W.BS_RT_LogicOpEnable = D.BS_RT_LogicOpEnable;
    });
}

// The modifier and light pages share a layout of two lists with buttons between them, which the
// build lambda makes. What differs is added afterwards: the selected pairs, the move buttons'
// connections and, for lights, the shadow buttons and the normal options.
void TForm_MirevoObjectSetParametersCommandEditor::BuildListPages() {
    auto build = [this](QWidget*& Page, const QString& PageName, const QString& AvailableCaption,
                        QListWidget*& Available, const QString& AvailableName, QLabel*& Info, const QString& InfoName,
                        QListWidget*& Used, const QString& UsedName, QPushButton*& Use, const QString& UseName,
                        QPushButton*& UnUse, const QString& UnUseName, QPushButton*& Up, const QString& UpName,
                        QPushButton*& Down, const QString& DownName, const QString& Kind) {
        // Page is a reference to the form's member, so the page is already available to the caller
        // when build returns and can serve as the parent for further widgets.
        Page = CommandEditorPage(PageName);
        auto* grid = new QGridLayout;
        grid->addWidget(new QLabel(AvailableCaption, Page), 0, 0);
        Available = CommandEditorNamed(new QListWidget(Page), AvailableName);
        // The list spans rows 1 to 6, which leaves six cells for buttons in the middle column.
        // This lambda fills rows 1 to 4, and the light page uses 5 and 6.
        grid->addWidget(Available, 1, 0, 6, 1);
        // Kind is put into the hint twice. For "light" it reads "Add selected available-light to
        // light-list".
        Use = setParametersButton(
            UseName, QStringLiteral("--->"), Page,
            QStringLiteral("Add selected available-") + Kind + QStringLiteral(" to ") + Kind + QStringLiteral("-list"));
        UnUse = setParametersButton(UnUseName, QStringLiteral("<---"), Page,
                                    QStringLiteral("Remove selected used-") + Kind + QStringLiteral(" from Used-") +
                                        Kind + QStringLiteral(" list"));
        Up = setParametersButton(UpName, QStringLiteral("UP"), Page,
                                 QStringLiteral("Move selected item to another position in list"));
        Down = setParametersButton(DownName, QStringLiteral("DOWN"), Page,
                                   QStringLiteral("Move selected item to another position in list"));
        grid->addWidget(Use, 1, 1);
        grid->addWidget(UnUse, 2, 1);
        grid->addWidget(Up, 3, 1);
        grid->addWidget(Down, 4, 1);
        Info = CommandEditorNamed(new QLabel(Page), InfoName);
        grid->addWidget(Info, 0, 2);
        Used = CommandEditorNamed(new QListWidget(Page), UsedName);
        grid->addWidget(Used, 1, 2, 6, 1);
        // Stretch 1 gives the lists the spare height of the page. Option rows added to the page's
        // layout later stand below them at their normal height.
        static_cast<QVBoxLayout*>(Page->layout())->addLayout(grid, 1);
        // Both list pointers are copied into the connection, so the same handler moves entries for
        // either page and needs no knowledge of which page it serves.
        connect(Use, &QPushButton::clicked, this, [this, A = Available, U = Used] { BitBtn_UseSelectedClick(A, U); });
        // A double click on an entry does the same as the button, here and in the used list below.
        connect(Available, &QListWidget::itemDoubleClicked, this,
                [this, A = Available, U = Used] { BitBtn_UseSelectedClick(A, U); });
        connect(UnUse, &QPushButton::clicked, this, [this, U = Used] { BitBtn_UnUseSelectedClick(U); });
        connect(Used, &QListWidget::itemDoubleClicked, this, [this, U = Used] { BitBtn_UnUseSelectedClick(U); });
        // The grid is returned so that a caller can put more buttons into the middle column. The
        // modifier page ignores it. Up and Down are left for the caller to connect, because their
        // handler needs an argument that differs between the pages.
        return grid;
    };
    build(TabSheet_Modifiers, QStringLiteral("TabSheet_Modifiers"), QStringLiteral("Available modifiers:"),
          ListBox_AvailableModifiers, QStringLiteral("ListBox_AvailableModifiers"), Label_UsedModifiersInfo,
          QStringLiteral("Label_UsedModifiersInfo"), ListBox_UsedModifiers, QStringLiteral("ListBox_UsedModifiers"),
          BitBtn_Modifiers_UseSelected, QStringLiteral("BitBtn_Modifiers_UseSelected"), BitBtn_Modifiers_UnUseSelected,
          QStringLiteral("BitBtn_Modifiers_UnUseSelected"), BitBtn_Modifiers_SelectedUp,
          QStringLiteral("BitBtn_Modifiers_SelectedUp"), BitBtn_Modifiers_SelectedDown,
          QStringLiteral("BitBtn_Modifiers_SelectedDown"), QStringLiteral("modifier"));
    CheckBox_Selected_Modifiers_Absolute = setParametersSelectedBox(
        QStringLiteral("CheckBox_Selected_Modifiers_Absolute"), TabSheet_Modifiers, QStringLiteral("absolute"),
        QStringLiteral("Set absolute modifier addresses for all selected commands"));
    CheckBox_Selected_Modifiers_Relative = setParametersSelectedBox(
        QStringLiteral("CheckBox_Selected_Modifiers_Relative"), TabSheet_Modifiers, QStringLiteral("relative"),
        QStringLiteral("Set relative modifier indexes for all selected commands"));
    setParametersExclusive(CheckBox_Selected_Modifiers_Absolute, CheckBox_Selected_Modifiers_Relative);
    // The leading stretch pushes the pair to the right, under the used list that it refers to.
    auto* modifierBoxes = new QHBoxLayout;
    modifierBoxes->addStretch(1);
    modifierBoxes->addWidget(CheckBox_Selected_Modifiers_Absolute);
    modifierBoxes->addWidget(CheckBox_Selected_Modifiers_Relative);
    static_cast<QVBoxLayout*>(TabSheet_Modifiers->layout())->addLayout(modifierBoxes);
    // The second argument is the direction, -1 for one place up and 1 for one place down. The last
    // one tells the shared method which kind of list it moves: true for modifiers, false for
    // lights.
    connect(BitBtn_Modifiers_SelectedUp, &QPushButton::clicked, this,
            [this] { BitBtn_MoveSelected(ListBox_UsedModifiers, -1, true); });
    connect(BitBtn_Modifiers_SelectedDown, &QPushButton::clicked, this,
            [this] { BitBtn_MoveSelected(ListBox_UsedModifiers, 1, true); });

    QGridLayout* lights =
        build(TabSheet_Lights, QStringLiteral("TabSheet_Lights"), QStringLiteral("Available lights:"),
              ListBox_AvailableLights, QStringLiteral("ListBox_AvailableLights"), Label_UsedLightsInfo,
              QStringLiteral("Label_UsedLightsInfo"), ListBox_UsedLights, QStringLiteral("ListBox_UsedLights"),
              BitBtn_Lights_UseSelected, QStringLiteral("BitBtn_Lights_UseSelected"), BitBtn_Lights_UnUseSelected,
              QStringLiteral("BitBtn_Lights_UnUseSelected"), BitBtn_Lights_Selected_Up,
              QStringLiteral("BitBtn_Lights_Selected_Up"), BitBtn_Lights_Selected_Down,
              QStringLiteral("BitBtn_Lights_Selected_Down"), QStringLiteral("light"));
    BitBtn_CS = setParametersButton(QStringLiteral("BitBtn_CS"), QStringLiteral("CS"), TabSheet_Lights,
                                    QStringLiteral("Toggle: Object Casts Shadows from selected light"));
    BitBtn_RS = setParametersButton(QStringLiteral("BitBtn_RS"), QStringLiteral("RS"), TabSheet_Lights,
                                    QStringLiteral("Toggle: Object Receives Shadows from selected light"));
    // Rows 5 and 6 of the middle column lie beside the lists and are free, since build stops at
    // row 4. Both lists already span these rows, so the grid does not grow.
    lights->addWidget(BitBtn_CS, 5, 1);
    lights->addWidget(BitBtn_RS, 6, 1);
    CheckBox_Selected_Lights_Relative = setParametersSelectedBox(
        QStringLiteral("CheckBox_Selected_Lights_Relative"), TabSheet_Lights, QStringLiteral("relative"),
        QStringLiteral("Set relative light indexes for all selected commands"));
    CheckBox_Selected_Lights_Absolute = setParametersSelectedBox(
        QStringLiteral("CheckBox_Selected_Lights_Absolute"), TabSheet_Lights, QStringLiteral("absolute"),
        QStringLiteral("Set absolute light addresses for all selected commands"));
    // The pair is linked once both boxes exist. The call takes the pointers themselves, so it
    // cannot be moved above their creation.
    setParametersExclusive(CheckBox_Selected_Lights_Absolute, CheckBox_Selected_Lights_Relative);
    const QString normalsHint = QStringLiteral("If unchecked, the front gets illuminated, otherwise the back.");
    CheckBox_FlatLights = CommandEditorNamed(new QCheckBox(QStringLiteral("Object is flat"), TabSheet_Lights),
                                             QStringLiteral("CheckBox_FlatLights"));
    CheckBox_FlatLights->setToolTip(normalsHint);
    CheckBox_Selected_FlatLights =
        setParametersSelectedBox(QStringLiteral("CheckBox_Selected_FlatLights"), TabSheet_Lights);
    CheckBox_CalcNormalVectorType =
        CommandEditorNamed(new QCheckBox(QStringLiteral("Light backside of the object"), TabSheet_Lights),
                           QStringLiteral("CheckBox_CalcNormalVectorType"));
    CheckBox_CalcNormalVectorType->setToolTip(normalsHint);
    CheckBox_Selected_CalcNormalVectorsType =
        setParametersSelectedBox(QStringLiteral("CheckBox_Selected_CalcNormalVectorsType"), TabSheet_Lights);
    auto* lightBoxes = new QGridLayout;
    lightBoxes->addWidget(CheckBox_FlatLights, 0, 0);
    lightBoxes->addWidget(CheckBox_Selected_FlatLights, 0, 1);
    lightBoxes->addWidget(CheckBox_CalcNormalVectorType, 1, 0);
    lightBoxes->addWidget(CheckBox_Selected_CalcNormalVectorsType, 1, 1);
    // Column 2 stays empty and takes the stretch. That keeps the normal options on the left and
    // moves the absolute and relative boxes in column 3 to the right edge.
    lightBoxes->setColumnStretch(2, 1);
    lightBoxes->addWidget(CheckBox_Selected_Lights_Absolute, 0, 3);
    lightBoxes->addWidget(CheckBox_Selected_Lights_Relative, 1, 3);
    static_cast<QVBoxLayout*>(TabSheet_Lights->layout())->addLayout(lightBoxes);
    // Same directions as on the modifier page, but with false as the last argument, since these
    // entries are lights.
    connect(BitBtn_Lights_Selected_Up, &QPushButton::clicked, this,
            [this] { BitBtn_MoveSelected(ListBox_UsedLights, -1, false); });
    connect(BitBtn_Lights_Selected_Down, &QPushButton::clicked, this,
            [this] { BitBtn_MoveSelected(ListBox_UsedLights, 1, false); });
    // The two toggles share one handler and differ only in the string that is passed, so the text
    // has to match exactly what BitBtn_CSRS_Click compares it with.
    connect(BitBtn_CS, &QPushButton::clicked, this, [this] { BitBtn_CSRS_Click(QStringLiteral("CS")); });
    connect(BitBtn_RS, &QPushButton::clicked, this, [this] { BitBtn_CSRS_Click(QStringLiteral("RS")); });
}
