#pragma once
// "Interactivity: settings" of the object tracks: nine interactivity
// datasets, one per kind of interactive value of an object (colour, alpha,
// position, scaling, rotation, mask position, mask scaling, mask rotation,
// shader), stored with the command in the keyed and the binary form, and the
// text that tells a web client which limits of the object are open.

#include "visual/Mirevo_Commands.h"

#include <QString>

#include <array>
#include <memory>

class TQMX_InteractivityCommandSettingsDataset;

class TMirevoInteractivitySettingsCommand : public TMirevoCustomFadeValuesCommand {
public:
    explicit TMirevoInteractivitySettingsCommand(TCustomCommandListmanager* AOwner);
    ~TMirevoInteractivitySettingsCommand() override;
    static const TCustomCommandClass& Class();

    static constexpr int cDataSetCount = 9;
    // The dataset at Index 0..8 in stored order (object colour, alpha,
    // position, scaling, rotation, mask position, scaling, rotation,
    // shader); null for other indexes.
    TQMX_InteractivityCommandSettingsDataset* GetDataSet(int Index) const;
    int GetDataSetCount() const { return cDataSetCount; }
    // The dataset whose processing destination is Type (0..8); null else.
    TQMX_InteractivityCommandSettingsDataset* DataSetOfType(int Type) const;

    // The values are the datasets': value i of the dataset of the kind being
    // evaluated on this thread (SetCurrentDataSetType), 0 outside 0..8.
    float GetValue(int Index) const override;
    void SetValue(int /*Index*/, float /*Value*/) override {}
    static void SetCurrentDataSetType(int Type);
    static int CurrentDataSetType();
    bool AllValuesAreDefault() const;

    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void BinaryWriteData(TQMXFileStream& Datei) override;
    void BinaryReadData(TQMXFileStream& Datei) override;

    // The open limits of one dataset as web-command text ("<Command
    // Type='IA_...'>...</Command>"); empty when no limit is open. Texts the
    // user typed are escaped (&, <, >, ', ").
    static QString DataSetWebDescription(const TQMX_InteractivityCommandSettingsDataset& DataSet);
    // The texts of all nine datasets in kind order (colour, alpha, position,
    // rotation, scaling, mask position, rotation, scaling, shader).
    QString WebDescription() const;
    // A comment made safe for the web-command text.
    static QString EscapedWebText(const QString& Text);

private:
    std::array<std::unique_ptr<TQMX_InteractivityCommandSettingsDataset>, cDataSetCount> FDataSets;
};
