/*
 * Reads what an effect file says about the shader variables of one technique, by scanning its text
 * from the technique line onward. The two Get functions open the file, build a name resolver from
 * its file object and hand both to the matching Read function. Descriptions come from the defines
 * between the technique line and the first preset or next technique; presets come from the defines
 * after each preset line. In both, a faulty line adds to ItemsErrors and is left out while the
 * scan goes on. The base values found this way then go through Fill into a table indexed by
 * variable number, from which AddTo applies them.
 */
#include "renderer_shaders/QMX_D3D12_Shader_VarDescriptions.h"

#include "renderer_foundation/QMX_Renderer_Formats.h"
#include "renderer_foundation/QMX_Renderer_Math.h"
#include "renderer_shaders/QMX_D3D12_Shader_File.h"
#include "renderer_shaders/QMX_D3D12_Shader_FileReader.h"
#include "renderer_shaders/QMX_D3D12_Shader_Manager.h"

#include <QFileInfo>

#include <exception>
#include <memory>

namespace {

const QString cVarDefineKeyword = QStringLiteral("#define ");
// Itself begins with the plain define keyword, so a scan that handles both must test for this one
// first.
const QString cPresetKeyword = QStringLiteral("#define SV_Preset:");
const QString cCRLF = QStringLiteral("\r\n");

// Length of the leading run of blanks, "+", "-", "." and digits.
int numberRunLength(const QString& Text) {
    // A tab or any letter ends the run, blanks count towards it: "0.5 1 Speed" gives 6.
    int n = 0;
    while (n < Text.size()) {
        const QChar c = Text[n];
        if (c == u' ' || c == u'+' || c == u'-' || c == u'.' || (c >= u'0' && c <= u'9'))
            ++n;
        else
            break;
    }
    return n;
}

QString trimBlanksAndTabs(const QString& Text) {
    // The second loop stops at b, so a text of blanks alone gives an empty string and not a
    // negative length.
    int b = 0, e = Text.size();
    while (b < e && (Text[b] == u' ' || Text[b] == u'\t')) ++b;
    while (e > b && (Text[e - 1] == u' ' || Text[e - 1] == u'\t')) --e;
    return Text.mid(b, e - b);
}

// Adds the resolved name to an error line only when a define changed it, as in "SV[cGlow]
// (SV[12])".
QString resolvedSuffix(const QString& AsWritten, const QString& Resolved) {
    return Resolved != AsWritten ? QStringLiteral(" (") + Resolved + u')' : QString();
}

}  // namespace

// Name is rewritten at every step, so after a failure it holds the last step reached; the readers
// therefore pass a copy and keep the written name for their messages. With cA defined as cB and cB
// as 7, "SV[cA]" becomes "SV[cB]", then "SV[7]", and the result is true.
bool ResolveShaderVarNameWithDefines(const TShaderDefineList& Defines, QString& Name, QString& ErrorText) {
    const QString asWritten = Name;
    QStringList chain;
    for (;;) {
        const int open = Name.indexOf(QStringLiteral("SV["));
        if (open < 0 || !Name.endsWith(u']')) return false;
        // The 4 takes off the three characters of "SV[" and the closing bracket: "SV[cGlow]" has 9
        // characters, so 5 are taken from position 3.
        const QString inner = Name.mid(open + 3, Name.size() - open - 4);
        if (inner.isEmpty()) return false;
        bool number = true;
        // A minus sign passes as part of a number, so "SV[-1]" counts as resolved here; the range
        // is not checked at this point.
        for (const QChar c : inner)
            if (!(c.isDigit() || c == u'-')) number = false;
        if (number) return true;
        // A chain that comes back to a name it passed would never end.
        if (chain.contains(inner, Qt::CaseInsensitive)) {
            ErrorText += QStringLiteral("  Error: Cyclic Shader variable define: ") + asWritten + QStringLiteral(" (") +
                         chain.join(QStringLiteral(" -> ")) + QStringLiteral(" -> ") + inner + u')';
            return false;
        }
        // Each pass either returns or adds a new name here, which is what bounds the loop. If cB
        // leads back to cA, the error shows "cA -> cB -> cA".
        chain << inner;
        const TShaderDefineStringListObject* define = Defines.Find(inner);
        if (!define) {
            ErrorText += QStringLiteral("  Error: Undefined Shader variable: ") + Name;
            return false;
        }
        Name = QStringLiteral("SV[") + define->DefineContent + u']';
    }
}

// Appends to Descriptions without clearing it: duplicates are checked against items already there,
// and these also count for the result. GetShaderVarDescriptionsOfTechnique resets it first.
bool ReadShaderVarDescriptionsOfTechnique(const QStringList& Lines, const QString& TechniqueName,
                                          TQMX_ShaderVarDescriptionsOfTechnique& Descriptions,
                                          const TShaderVarNameResolver& Resolve) {
    const int techniqueLine = FindShaderTechniqueLine(Lines, TechniqueName, 0, 0);
    if (techniqueLine < 0) return false;
    const QString tec = QStringLiteral(" Tec[") + TechniqueName + u']';
    TShaderCommentFilter filter;
    for (int i = techniqueLine + 1; i < Lines.size(); ++i) {
        QString line = Lines[i];
        if (!filter.FilterLine(line)) continue;
        // Defines below a preset line carry preset values for the same variables; reading on would
        // report them as duplicates.
        if (line.contains(QStringLiteral("technique ")) || line.contains(cPresetKeyword)) break;
        const int at = line.indexOf(cVarDefineKeyword);
        if (at < 0) continue;
        const QString text = line.mid(at + cVarDefineKeyword.size()).trimmed();
        const int blank = text.indexOf(u' ');
        if (text.isEmpty() || blank <= 0) continue;
        QString name = text.left(blank);
        if (!name.contains(QStringLiteral("SV["))) continue;
        bool colour = false;
        // A c or C right after the bracket marks a colour and is cut off before resolving, since
        // the resolver accepts only names that end in the bracket. "SV[12]c" becomes "SV[12]" with
        // type svtColor.
        const int close = name.indexOf(u']');
        if (close >= 0) {
            colour = close + 1 < name.size() && (name[close + 1] == u'c' || name[close + 1] == u'C');
            name.truncate(close + 1);
        }
        QString rest = text.mid(blank + 1).trimmed();
        if (rest.isEmpty()) continue;
        // The number is the index into Lines, which counts from 0, so it is one lower than a count
        // from 1.
        const QString lineTec = QStringLiteral(" Line[") + QString::number(i) + u']' + tec;
        QString resolved = name;
        if (Resolve) {
            QString error;
            // False without a message is no error yet; the index check below then decides about
            // the name.
            if (!Resolve(resolved, error) && !error.isEmpty()) {
                Descriptions.ItemsErrors += error + lineTec + cCRLF;
                continue;
            }
        }
        TQMX_ShaderVarID id = 0;
        if (!ShaderVarIndexFromName(resolved, id)) {
            Descriptions.ItemsErrors += QStringLiteral("  Error: Shader variable index is not a number: ") + name +
                                        resolvedSuffix(name, resolved) + lineTec + cCRLF;
            continue;
        }
        // Resolved names are compared, so "SV[cGlow]" and "SV[12]" collide when cGlow is 12. The
        // first one stays.
        bool duplicate = false;
        for (const TQMX_ShaderVarDescr& item : Descriptions.Items)
            if (item.Name.compare(resolved, Qt::CaseInsensitive) == 0) duplicate = true;
        if (duplicate) {
            Descriptions.ItemsErrors += QStringLiteral("  Error: Duplicate Shader variable: ") + name +
                                        resolvedSuffix(name, resolved) + lineTec + cCRLF;
            continue;
        }
        TQMX_ShaderVarDescr item;
        // One leading character is not enough for a base value, so a description such as "3D
        // noise" is not read as a number.
        if (numberRunLength(rest) >= 2)
            item.BaseValueSet = StringToFoatTQMX_Value4(rest, item.BaseValue, Descriptions.ItemsErrors,
                                                        tec + QStringLiteral(" Line[") + QString::number(i) + u']');
        item.VarID = id;
        item.VarType = colour ? svtColor : svtVector;
        item.NameWithDefine = name;
        item.Name = resolved;
        // With "Tint|Red|Green" the description is "Tint" and the first two value texts are "Red"
        // and "Green"; the other two stay unset. Parts after the fifth are dropped.
        const QStringList parts = rest.split(u'|');
        item.VarDescription = trimBlanksAndTabs(parts.value(0));
        for (int k = 0; k < 4 && k + 1 < parts.size(); ++k) item.ValueDescription[k] = trimBlanksAndTabs(parts[k + 1]);
        Descriptions.Items.push_back(item);
    }
    // The heading goes in front only once the scan is over, when it is known whether there are
    // errors.
    if (!Descriptions.ItemsErrors.isEmpty())
        Descriptions.ItemsErrors =
            QStringLiteral("Shader variables resolve errors:") + cCRLF + Descriptions.ItemsErrors;
    return !Descriptions.Items.empty();
}

bool ReadShaderTechniqueParameterPresets(const QStringList& Lines, const QString& TechniqueName,
                                         TQMX_ShaderTechniqueParameterPresetList& Presets,
                                         const TShaderVarNameResolver& Resolve) {
    const int techniqueLine = FindShaderTechniqueLine(Lines, TechniqueName, 0, 0);
    if (techniqueLine < 0) return false;
    bool added = false;
    TShaderCommentFilter filter;
    // Points into Presets.Items, whose growth can move the elements. It is taken anew after each
    // push_back there and stays valid in between, because the other lines only add to the preset's
    // own Items.
    TQMX_ShaderTechniqueParameterPreset* preset = nullptr;
    for (int i = techniqueLine + 1; i < Lines.size(); ++i) {
        QString line = Lines[i];
        if (!filter.FilterLine(line)) continue;
        if (line.contains(QStringLiteral("technique "))) break;
        if (line.startsWith(cPresetKeyword)) {
            const QString presetName = line.mid(cPresetKeyword.size()).trimmed();
            // Without a name no first preset is opened, but after a named one such a line still
            // starts a new, unnamed preset, so the values below it do not land in the previous
            // one.
            if (!preset && presetName.isEmpty()) continue;
            Presets.Items.push_back({presetName, {}});
            preset = &Presets.Items.back();
            continue;
        }
        // Defines before the first preset line belong to the descriptions and are passed over.
        if (!preset || !line.startsWith(cVarDefineKeyword)) continue;
        const QString text = line.mid(cVarDefineKeyword.size()).trimmed();
        const int blank = text.indexOf(u' ');
        if (blank <= 0) continue;
        const QString name = text.left(blank).trimmed();
        if (!name.startsWith(QStringLiteral("SV["))) continue;
        QString value = text.mid(blank + 1).trimmed();
        if (value.size() < 2) continue;
        const QString place = QStringLiteral(" Line[") + QString::number(i) + QStringLiteral("] Tec[") + TechniqueName +
                              QStringLiteral("] Preset[") + preset->PresetName + u']';
        QString resolved = name;
        QString error;
        TQMX_ShaderVarID id = 0;
        // A failed resolve and an unusable index share one message; the resolver's own text is not
        // passed on here.
        if ((Resolve && !Resolve(resolved, error) && !error.isEmpty()) || !ShaderVarIndexFromName(resolved, id)) {
            Presets.ItemsErrors += QStringLiteral("Error: Shader variable index wrong:") + name + place + cCRLF;
            continue;
        }
        bool duplicate = false;
        for (const auto& item : preset->Items)
            if (item.ParameterName.compare(resolved, Qt::CaseInsensitive) == 0) duplicate = true;
        if (duplicate) {
            Presets.ItemsErrors += QStringLiteral("  Error: Duplicate Shader variable: ") + name +
                                   resolvedSuffix(name, resolved) + place + cCRLF;
            continue;
        }
        TQMX_ShaderTechniqueParameterPresetItem item;
        item.ParameterName = resolved;
        item.ShaderVarID = id;
        StringToFoatTQMX_Value4(value, item.ParameterValue, Presets.ItemsErrors,
                                QStringLiteral(" Tec[") + TechniqueName + QStringLiteral("] Line[") +
                                    QString::number(i) + QStringLiteral("] Preset[") + preset->PresetName + u']');
        preset->Items.push_back(item);
        added = true;
    }
    // Tells of added values, not presets: a preset without items stays in the list, yet the result
    // can be false.
    return added;
}

namespace {

// The lines of an effect file and, with a shader manager, its file object.
bool readEffectForVariables(const QString& ShaderFileName, std::unique_ptr<QStringList>& Lines,
                            std::shared_ptr<TQMX_D3D12_Shader_File>& File) {
    if (GlobalShaderManager) return OpenD3D12Shader(ShaderFileName, Lines, true, false, &File);
    return OpenD3D12Shader(ShaderFileName, Lines, false, true);
}

// The lambda holds its own shared pointer, so the file object lives as long as the resolver.
// Without a file the function is empty, which the readers test before calling it.
TShaderVarNameResolver resolverOf(const std::shared_ptr<TQMX_D3D12_Shader_File>& File) {
    if (!File) return {};
    return [File](QString& Name, QString& ErrorText) { return File->ResolveShaderVarName(Name, ErrorText); };
}

}  // namespace

bool GetShaderVarDescriptionsOfTechnique(const QString& ShaderFileName, const QString& TechniqueName,
                                         TQMX_ShaderVarDescriptionsOfTechnique& Descriptions, bool AcceptEmpty) {
    try {
        // Filled in before any check, so the file and technique names are there even when the
        // result is false.
        Descriptions.Reset();
        Descriptions.ShaderFile = ShaderFileName;
        Descriptions.ShaderFileName = QFileInfo(ShaderFileName).fileName();
        Descriptions.ShaderTechnique = TechniqueName;
        if (ShaderFileName.isEmpty() || TechniqueName.isEmpty()) return false;
        std::unique_ptr<QStringList> lines;
        std::shared_ptr<TQMX_D3D12_Shader_File> file;
        if (!readEffectForVariables(ShaderFileName, lines, file)) return false;
        const bool added = ReadShaderVarDescriptionsOfTechnique(*lines, TechniqueName, Descriptions, resolverOf(file));
        // AcceptEmpty also gives true when the file was read but has no such technique.
        return added || AcceptEmpty;
    } catch (const std::exception&) {
        return false;
    }
}

bool GetShaderTechniqueParameterPresets(const QString& ShaderFileName, const QString& TechniqueName,
                                        TQMX_ShaderTechniqueParameterPresetList& Presets) {
    try {
        Presets.Reset();
        if (ShaderFileName.isEmpty() || TechniqueName.isEmpty()) return false;
        std::unique_ptr<QStringList> lines;
        std::shared_ptr<TQMX_D3D12_Shader_File> file;
        if (!readEffectForVariables(ShaderFileName, lines, file)) return false;
        return ReadShaderTechniqueParameterPresets(*lines, TechniqueName, Presets, resolverOf(file));
    } catch (const std::exception&) {
        return false;
    }
}

// Compares with the resolved name, so "SV[cGlow]" does not find an item stored as "SV[12]". Descr
// is left untouched when nothing matches.
bool ShaderVarDescriptions_FindByName(const QString& Name, const TQMX_ShaderVarDescriptionsOfTechnique& Descriptions,
                                      TQMX_ShaderVarDescr& Descr) {
    for (const TQMX_ShaderVarDescr& item : Descriptions.Items)
        if (item.Name.compare(Name, Qt::CaseInsensitive) == 0) {
            Descr = item;
            return true;
        }
    return false;
}

void TQMX_ShaderVarBaseValues::Fill(TQMX_ShaderVarDescriptionsOfTechnique& Descriptions) {
    for (TEntry& entry : Entries) entry = TEntry();
    for (TQMX_ShaderVarDescr& item : Descriptions.Items) {
        // The range check protects the array access below. Clearing the flag in the description
        // itself keeps the list in step with the table, so no item claims a base value that the
        // table lacks.
        if (!item.BaseValueSet || item.VarID < 0 || item.VarID >= QMX_ShaderVarCount) {
            item.BaseValueSet = false;
            continue;
        }
        Entries[item.VarID].Name = item.Name;
        Entries[item.VarID].Value = item.BaseValue;
        Entries[item.VarID].IsSet = true;
    }
}

void TQMX_ShaderVarBaseValues::AddTo(float (&Variables)[QMX_ShaderVarCount][4]) const {
    for (int v = 0; v < QMX_ShaderVarCount; ++v)
        if (Entries[v].IsSet)
            for (int c = 0; c < 4; ++c) Variables[v][c] += Entries[v].Value.Float[c];
}

// An entry that was never set gives its default value, so the result alone does not tell an unset
// variable from one with a base value of zero.
TQMX_Value4 TQMX_ShaderVarBaseValues::GetSVBaseValue(int Index) const {
    if (Index < 0 || Index >= QMX_ShaderVarCount) return TQMX_Value4();
    return Entries[Index].Value;
}
