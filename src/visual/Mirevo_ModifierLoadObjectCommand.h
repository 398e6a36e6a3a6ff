#pragma once
// "Modifier: Load-modifier-image" of the object tracks: the picture whose
// values move a target coordinate of the object's vertices (a position
// component or a texture coordinate), read where the source rule says for
// each vertex, with an addressing mode outside the picture. The modifier
// device of its address takes the command under the play position each frame.

#include "renderer_foundation/QMX_Renderer_DeviceStatus.h"
#include "visual/Mirevo_Commands.h"

#include <QString>

#include <memory>
#include <mutex>

class TImageDatei;
class TQMX_Bitmap;

class TMirevoModifierLoadObjectCommand : public TMirevoCustomLoadObjectCommand {
public:
    explicit TMirevoModifierLoadObjectCommand(TCustomCommandListmanager* AOwner);
    ~TMirevoModifierLoadObjectCommand() override;
    static const TCustomCommandClass& Class();

    // The numbers target and source are stored under in project files (not
    // their ordinals); -1 outside the tables. FromID answers -1 for an
    // unknown number.
    static int TargetID(TModifierImageTarget Target);
    static int TargetFromID(int ID);
    static int SourceID(TModifierImageSource Source);
    static int SourceFromID(int ID);
    // The names the track shows.
    static QString TargetName(TModifierImageTarget Target);
    static QString SourceDescription(TModifierImageSource Source);
    static QString AddressingName(TQMX_ImageAddressing Addressing);

    // The bound document (main thread; null: none).
    TImageDatei* ModifierImage() const;
    // Its prepared bitmap, shared: the frame's threads take it here while the
    // main thread may rebind the document, and whoever holds it (the modifier
    // device's server) keeps it usable after the document is let go.
    std::shared_ptr<TQMX_Bitmap> ModifierBitmap() const;
    QString ModifierImageFile() const { return FModifierImageFile; }
    // Binds the image document of Value (searched where it is missing); the
    // name becomes the one found. The same name in other letter case changes
    // nothing.
    void SetModifierImageFile(const QString& Value);
    TModifierImageTarget ModifierTarget() const { return FModifierTarget; }
    void SetModifierTarget(TModifierImageTarget Value) { FModifierTarget = Value; }
    TModifierImageSource ModifierSource() const { return FModifierSource; }
    void SetModifierSource(TModifierImageSource Value) { FModifierSource = Value; }
    // Index 0: X, 1: Y, 2: kept and stored. Outside 0..2: iaWrap, and the
    // setter ignores it.
    TQMX_ImageAddressing GetImageAddressing(int Index) const;
    void SetImageAddressing(int Index, TQMX_ImageAddressing Value);

    // Prepares the image again (Rebuild) or when its file changed, under the
    // renderer's rendering lock with the modifier device disabled. With
    // command updates off it only marks the missed reload.
    void Reload(bool Rebuild);
    // The missed-reload mark of a pass with command updates off: answers it
    // (cleared) and reloads when it was set.
    bool CheckForReload_MissedInUpdateCommands_Mode_OFF();

    // --- stored forms ----------------------------------------------------------------
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void BinaryWriteData(TQMXFileStream& Datei) override;
    void BinaryReadData(TQMXFileStream& Datei) override;
    void LoadReferenceDataFromCommand(TCustomCommand* ACommand, bool Also_Dauer) override;

    // --- files -------------------------------------------------------------------------
    bool UsedFileNamesToStringList(QStringList& AStringList) override;
    void UsedFilesWereUpdated() override;
    bool IsFileUsed(QString& FileName) override;

    // --- the track -----------------------------------------------------------------------
    void PaintInsideCommand(TBaseCustomSubTracksSpurControl* Track, int Ebene, QPainter& SpurGraph) override;
    QString GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) override;
    // The bottom of the sixth modifier row: the command's area covers all six.
    static int SubtrackBottomEnhanced(TBaseCustomSubTracksSpurControl* Track);

private:
    void ReleaseModifierImage();

    // Guards the FModifierImage binding; a leaf lock, a document let go is
    // released outside it.
    mutable std::mutex FModifierImage_CS;
    TImageDatei* FModifierImage = nullptr;
    QString FModifierImageFile;
    TModifierImageTarget FModifierTarget = mitPosX;
    TModifierImageSource FModifierSource = misVertexPos;
    TQMX_ModifierImageAddressing FImageAddressing = {iaClamp, iaClamp, iaClamp};
};
