#pragma once
// One shader mask of a load-object command on its own tab of the load-object
// editor's Textures page. The frame edits the working copy's record in place
// (it never owns it); the load-object editor fills its lists, shows the
// record in its controls and reads its "selected" boxes when it writes back.

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TMouseUpDownEdit;
struct TMirevoObjectLoadObject_ShaderMask_ImageData;

// The DXGI format of each row of the render-target format list.
int LoadObjectRendertargetFormatOfRow(int Row);
// The row of a DXGI format in that list (0 when it is not listed).
int LoadObjectRendertargetRowOfFormat(int Format);

class TFrame_SingleShaderMaskEditor : public QWidget {
    Q_OBJECT

public:
    explicit TFrame_SingleShaderMaskEditor(QWidget* AOwner = nullptr);

    TMirevoObjectLoadObject_ShaderMask_ImageData* Assigned_ShaderMask_ImageData() const {
        return FAssigned_ShaderMask_ImageData;
    }
    void SetAssigned_ShaderMask_ImageData(TMirevoObjectLoadObject_ShaderMask_ImageData* Value);
    // The guard of every handler that writes: a record is assigned, an editor
    // form is open and it is not being filled.
    bool Check_Assigned_ShaderMask_ImageData();

    // ---- handlers (public for the form and for tests) -----------------------
    void CheckBox_MaskfileIsImageClick(QObject* Sender);
    void CheckBox_MaskfileIsVideoClick();
    void CheckBox_MaskIsRendertargetClick();
    void CheckBox_ShadermaskIsCubemapClick();
    void RadioGroup_MaskAspectRatioClick();
    void MouseUpDownEdit_MaskAspectRatioExit();
    void ComboBox_MaskSizeChange();
    void MouseUpDownEdit_MaskSize_XExit();
    void MouseUpDownEdit_MaskSize_YExit();
    void SpinEdit_MaskMipmapCountChange();
    void ComboBox_MaskAlphaCalcMethodSelect();
    void CheckBox_MaskAlphafileModulateWithRGBClick();
    void CheckBox_MaskTexture_CompressedClick();
    void ComboBox_Mask_Rendertarget_FormatSelect();
    void Edit_Mask_NameDescriptionExit();
    void Edit_MaskfileExit();
    void Edit_MaskAlphafileExit();
    void Button_BrowseMaskFileClick();
    void Button_MaskAlphafileBrowseClick();

    // ---- controls -----------------------------------------------------------
    QGroupBox* GroupBox_Mask_Type = nullptr;
    QCheckBox* CheckBox_MaskfileIsImage = nullptr;
    QCheckBox* CheckBox_MaskfileIsImageDirect = nullptr;
    QCheckBox* CheckBox_MaskfileIsVideo = nullptr;
    QCheckBox* CheckBox_MaskIsRendertarget = nullptr;
    QCheckBox* CheckBox_ShadermaskIsCubemap = nullptr;
    QCheckBox* CheckBox_MaskTextureHasImageTexSize = nullptr;
    QCheckBox* CheckBox_Selected_Mask_Type = nullptr;
    QWidget* Panel_MaskAspectRatioType = nullptr;
    QGroupBox* RadioGroup_MaskAspectRatio = nullptr;
    QButtonGroup* RadioGroup_MaskAspectRatio_Items = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_MaskAspectRatio = nullptr;
    QCheckBox* CheckBox_Selected_MaskAspectRatio = nullptr;
    QGroupBox* GroupBox_MaskSize = nullptr;
    QLabel* Label_SupportedMaskSizes = nullptr;
    QComboBox* ComboBox_MaskSize = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_MaskSize_X = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_MaskSize_Y = nullptr;
    QCheckBox* CheckBox_Selected_MaskTexture = nullptr;
    QGroupBox* GroupBox_MipmapLevels_Mask = nullptr;
    QLabel* Label_MaskMipmapInfos = nullptr;
    QSpinBox* SpinEdit_MaskMipmapCount = nullptr;
    QCheckBox* CheckBox_Selected_MaskMipmapCount = nullptr;
    QGroupBox* GroupBox_MaskAlphaChannel = nullptr;
    QCheckBox* CheckBox_MaskAlphaZeroIfNeighborPixelZero = nullptr;
    QComboBox* ComboBox_MaskAlphaCalcMethod = nullptr;
    QCheckBox* CheckBox_Selected_MaskAlphaChannel = nullptr;
    QGroupBox* GroupBox_MaskAlphaFile = nullptr;
    QLineEdit* Edit_MaskAlphafile = nullptr;
    QPushButton* Button_MaskAlphafileBrowse = nullptr;
    QCheckBox* CheckBox_MaskAlphafileModulateWithRGB = nullptr;
    QCheckBox* CheckBox_Selected_MaskAlphaSourcefile = nullptr;
    QGroupBox* GroupBox_MaskTextureCompression = nullptr;
    QCheckBox* CheckBox_MaskTexture_Compressed = nullptr;
    QCheckBox* CheckBox_Selected_MaskCompressed = nullptr;
    QGroupBox* GroupBox_Mask_Rendertarget = nullptr;
    QComboBox* ComboBox_Mask_Rendertarget_Format = nullptr;
    QCheckBox* CheckBox_Selected_Mask_Rendertarget = nullptr;
    QGroupBox* GroupBox_Mask_NameDescription = nullptr;
    QLineEdit* Edit_Mask_NameDescription = nullptr;
    QCheckBox* CheckBox_Selected_Mask_NameDescription = nullptr;
    QGroupBox* GroupBox_Mask_Filename = nullptr;
    QLineEdit* Edit_Maskfile = nullptr;
    QPushButton* Button_BrowseMaskFile = nullptr;
    QCheckBox* CheckBox_Selected_Mask_Filename = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Changed();
    // The shared picture dialog for a file edit; true with a usable name.
    bool BrowseImageFile(QString& FileName);

    TMirevoObjectLoadObject_ShaderMask_ImageData* FAssigned_ShaderMask_ImageData = nullptr;
};
