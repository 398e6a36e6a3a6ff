/*
 * Loads effect text as lines and scans those lines for techniques, passes, compile statements,
 * includes and defines by plain text matching. OpenD3D12Shader is the way in for text: it takes
 * the lines from the shader manager, the compiled-in effects or the disk, and the include and
 * define scans call it for the files they visit. The scans pass lines in order through a
 * TShaderCommentFilter of their own, because an open block comment carries over to the next line.
 * Line numbers handed out are zero-based indexes into the list as read, with empty and comment
 * lines counted.
 */
#include "renderer_shaders/QMX_D3D12_Shader_FileReader.h"
#include "services/SearchPathServices.h"

#include "foundation/Global_Helpers.h"
#include "renderer_foundation/QMX_Renderer_Math.h"
#include "renderer_foundation/QMX_Renderer_Types.h"
#include "renderer_shaders/QMX_D3D12_Shader_Manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <exception>
#include <thread>

const QString QMX_InternalEffectPrefix = QStringLiteral("ZEL.INTERNAL.");

namespace {

// The blank at the end belongs to the keyword, so "techniques" or "passthrough" does not match.
// Matching is case-sensitive and runs on filtered lines, where a tab has already become a blank.
const QString cTechniqueKeyword = QStringLiteral("technique ");
const QString cPassKeyword = QStringLiteral("pass ");
const QString cIncludeKeyword = QStringLiteral("#include ");
const QString cDefineKeyword = QStringLiteral("#define ");
// Appended to the keyword of a shader function type to form the text searched for; the filtered
// line must have a blank on both sides of "=".
const QString cCompileText = QStringLiteral(" = compile ");

// Text decoded by its byte-order mark, else in the system's encoding, split
// into lines at CR LF, CR or LF (a final line break adds no line).
QStringList effectBytesToLines(const QByteArray& Data) {
    QString text;
    if (auto encoding = QStringConverter::encodingForData(Data)) {
        QStringDecoder decoder(*encoding);
        text = decoder(Data);
    } else {
        QStringDecoder decoder(QStringConverter::System);
        text = decoder(Data);
    }
    // A mark left in the text would stand before the first keyword and keep startsWith from
    // matching it.
    if (!text.isEmpty() && text.front() == QChar(0xFEFF)) text.remove(0, 1);
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines << text.mid(start, i - start);
            // Steps over the LF of a CR LF pair so that it ends one line, not two: "a\r\n\r\nb\n"
            // gives "a", "" and "b". Empty lines stay in the list, else later line indexes would
            // no longer fit the file.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            start = i + 1;
        }
    }
    if (start < text.size()) lines << text.mid(start);
    return lines;
}

// Carries the QFile error text from readEffectFileOnce to the retry loop in openEffectAttempt,
// which reads it through Message(); what() is a fixed text.
class EEffectFileRead : public std::exception {
public:
    explicit EEffectFileRead(QString Message) : FMessage(std::move(Message)) {}
    const char* what() const noexcept override { return "effect file read"; }
    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};

QStringList readEffectFileOnce(const QString& Name) {
    QFile file(Name);
    if (!file.open(QIODevice::ReadOnly)) throw EEffectFileRead(file.errorString());
    const QByteArray data = file.readAll();
    // readAll returns whatever it got and has no failure result of its own, so the error state is
    // checked afterwards; otherwise a file read in part would be parsed as a whole one.
    if (file.error() != QFileDevice::NoError) throw EEffectFileRead(file.errorString());
    return effectBytesToLines(data);
}

// One attempt of OpenD3D12Shader.
bool openEffectAttempt(const QString& Name, QStringList& Lines, bool WithManager,
                       std::shared_ptr<TQMX_D3D12_Shader_File>* ShaderFile) {
    // This branch ends the attempt either way and does not fall through to the disk. That fallback
    // is the second attempt of OpenD3D12Shader, which passes WithManager as false unless a
    // ShaderFile is wanted.
    if (WithManager) {
        TQMX_D3D12_Shader_Manager* manager = GlobalShaderManager;
        if (TQMX_D3D12_Shader_ManagerLock lock =
                manager ? TQMX_D3D12_Shader_ManagerLock(*manager) : TQMX_D3D12_Shader_ManagerLock()) {
            const std::shared_ptr<TQMX_D3D12_Shader_File> file = manager->GetShaderFile(Name, false);
            bool found = false;
            // A file object without content counts as not found. Otherwise its lines are copied
            // while the manager lock is held, and the shared pointer keeps the object alive for
            // the caller after the unlock.
            if (file && file->HasContent()) {
                Lines = file->ShaderFileContent();
                if (ShaderFile) *ShaderFile = file;
                found = true;
            }
            lock.Unlock();
            if (found) return true;
        }
        RendererHintText(QStringLiteral("OpenD3D12Shader(") + Name +
                         QStringLiteral(") from Manager FAILED: not found..."));
        return false;
    }
    // Tested before the disk because these names are no paths and would fail the existence check
    // below.
    if (Name.startsWith(QMX_InternalEffectPrefix)) {
        QByteArray data;
        if (!InternalEffectData(Name, data)) return false;
        Lines = effectBytesToLines(data);
        return true;
    }
    if (!GlobalFileExists(Name)) {
        RendererHintText(QStringLiteral("OpenD3D12Shader(") + Name +
                         QStringLiteral(") from file FAILED: not found..."));
        return false;
    }
    // Up to five reads with 100 ms between them: failures 1 to 4 log and sleep, the fifth logs and
    // gives up. A file that stays unreadable therefore blocks the caller for about 400 ms, and
    // twice that when OpenD3D12Shader makes both its attempts here.
    for (int attempt = 1;; ++attempt) {
        try {
            Lines = readEffectFileOnce(Name);
            return true;
        } catch (const EEffectFileRead& e) {
            if (attempt >= 5) {
                RendererHintText(QStringLiteral("OpenD3D12Shader(") + Name +
                                 QStringLiteral(").LoadFromFile() exception: ") + e.Message() +
                                 QStringLiteral("  -> FAILED..."));
                return false;
            }
            RendererHintText(QStringLiteral("OpenD3D12Shader(") + Name +
                             QStringLiteral(").LoadFromFile() exception: ") + e.Message() +
                             QStringLiteral("  -> Retry-Nr: ") + QString::number(attempt) + QStringLiteral("..."));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
}

// The text between the first double quote (else "<") and the next double
// quote (else ">") of an include line; empty when there is none.
QString includeLineName(const QString& Line, bool QuotesOnly) {
    // Expects a line that begins with the include keyword; the cut is by length and is not
    // checked.
    const QString rest = Line.mid(cIncludeKeyword.size());
    int open = rest.indexOf(u'"');
    QChar closing = u'"';
    if (open < 0) {
        // collectIncludeFiles asks for quotes only, so an include written with angle brackets
        // alone is not followed there.
        if (QuotesOnly) return QString();
        open = rest.indexOf(u'<');
        closing = u'>';
        if (open < 0) return QString();
    }
    int close = rest.indexOf(u'"', open + 1);
    if (close < 0 && !QuotesOnly) close = rest.indexOf(u'>', open + 1);
    if (close < 0) return QString();
    Q_UNUSED(closing);
    // With rest = "common/x.hlsl" in its quotes, open is 0 and close is 14, so mid(1, 13) gives
    // the name without them.
    return rest.mid(open + 1, close - open - 1);
}

}  // namespace

bool TShaderCommentFilter::FilterLine(QString& Line) {
    QString kept;
    QString rest = Line;
    for (;;) {
        if (rest.isEmpty()) break;
        if (FInBlockComment) {
            const int end = rest.indexOf(QStringLiteral("*/"));
            if (end < 0) {
                rest.clear();
                break;
            }
            rest = rest.mid(end + 2);
            FInBlockComment = false;
            continue;
        }
        const int a = rest.indexOf(QStringLiteral("//"));
        const int b = rest.indexOf(QStringLiteral("/*"));
        if (a >= 0 && (b < 0 || a < b)) {
            kept += rest.left(a);
            rest.clear();
            break;
        }
        if (b >= 0) {
            kept += rest.left(b);
            const int end = rest.indexOf(QStringLiteral("*/"), b + 2);
            if (end >= 0) {
                rest = rest.mid(end + 2);
                continue;
            }
            // The comment runs on past this line; what stood before it counts.
            FInBlockComment = true;
            rest.clear();
            break;
        }
        kept += rest;
        break;
    }
    Line = kept;
    StringTrimForParsing(Line, false);
    return !Line.isEmpty();
}

// Name is left untouched when the line is no technique line.
bool ShaderTechniqueLineName(const QString& FilteredLine, QString& Name) {
    if (!FilteredLine.startsWith(cTechniqueKeyword)) return false;
    Name = FilteredLine.mid(cTechniqueKeyword.size()).trimmed();
    return true;
}

// Makes at most two attempts. Without ShaderFile the first may ask the manager and the second
// reads the compiled-in effect or the disk, so a file the manager cannot supply can still load.
// With ShaderFile both attempts ask the manager, since the caller wants the file object as well as
// the text.
bool OpenD3D12Shader(const QString& Name, std::unique_ptr<QStringList>& Lines, bool UseManager, bool NoManager,
                     std::shared_ptr<TQMX_D3D12_Shader_File>* ShaderFile) {
    Lines.reset();
    try {
        for (int attempt = 1; attempt <= 2; ++attempt) {
            const bool withManager =
                ShaderFile || (attempt == 1 && UseManager && !NoManager && GlobalShaderManager != nullptr);
            // Each attempt fills a fresh list that is handed over on success alone, so a failed
            // attempt leaves nothing in Lines.
            auto lines = std::make_unique<QStringList>();
            if (openEffectAttempt(Name, *lines, withManager, ShaderFile)) {
                Lines = std::move(lines);
                return true;
            }
        }
    } catch (const std::exception& e) {
        RendererHintText(QStringLiteral("OpenD3D12Shader(") + Name + QStringLiteral(") exception: ") +
                         QString::fromLocal8Bit(e.what()));
    }
    Lines.reset();
    return false;
}

// Collects all techniques in one scan. Descriptions is added to, not cleared, and a record already
// in it would get a new end line from the first technique found, so it is expected to be empty.
bool GetD3D12ShaderTechniqueDescriptions(const QStringList& Lines,
                                         TQMX_D3D12_Shader_TechniqueDescription_Array* Descriptions,
                                         QString* FirstInclude) {
    bool found = false;
    try {
        TShaderCommentFilter filter;
        for (int i = 0; i < Lines.size(); ++i) {
            QString line = Lines[i];
            if (!filter.FilterLine(line)) continue;
            // FirstInclude is filled only while it is empty. A name without a file part, such as
            // one ending in "/", is passed over and the next include line gets its turn.
            if (FirstInclude && FirstInclude->isEmpty() && line.startsWith(cIncludeKeyword)) {
                const QString name = includeLineName(line, false);
                if (!QFileInfo(name).fileName().isEmpty()) *FirstInclude = name;
            }
            QString techniqueName;
            if (!ShaderTechniqueLineName(line, techniqueName)) continue;
            found = true;
            // Without Descriptions the first technique line settles the result; include lines
            // after it are then not looked at.
            if (!Descriptions) break;
            if (!Descriptions->Items.empty()) Descriptions->Items.back().LineNrTechnique_End = i - 1;
            TQMX_D3D12_Shader_TechniqueDescription d;
            d.Name = techniqueName;
            d.LineNrTechnique_Begin = i;
            Descriptions->Items.push_back(d);
        }
        if (Descriptions && !Descriptions->Items.empty())
            Descriptions->Items.back().LineNrTechnique_End = Lines.size() - 1;
    } catch (const std::exception&) {
        return false;
    }
    return found;
}

// The first match wins when a name occurs twice, and the comparison is case-sensitive. The comment
// state starts fresh at FirstLine, so FirstLine must not lie inside a block comment.
int FindShaderTechniqueLine(const QStringList& Lines, const QString& TechniqueName, int FirstLine, int EndLine) {
    if (TechniqueName.isEmpty()) return -1;
    const int end = (EndLine <= 0 || EndLine > Lines.size()) ? int(Lines.size()) : EndLine;
    TShaderCommentFilter filter;
    for (int i = std::max(0, FirstLine); i < end; ++i) {
        QString line = Lines[i];
        if (!filter.FilterLine(line)) continue;
        QString name;
        if (ShaderTechniqueLineName(line, name) && name == TechniqueName) return i;
    }
    return -1;
}

// Finds the technique line, then reads on until the next line that contains the technique keyword
// or the end of the range. A pass line opens a new record, and compile statements go to the record
// opened last.
bool GetD3D12ShaderTechnique_Passes_Array(const QStringList& Lines, const QString& TechniqueName,
                                          TQMX_D3D12_Shader_Technique_Pass_Data_Array& Passes, const QString& FileName,
                                          int FirstLine, int EndLine) {
    Passes.Items.clear();
    try {
        const int techniqueLine = FindShaderTechniqueLine(Lines, TechniqueName, FirstLine, EndLine);
        if (techniqueLine < 0) return false;
        const int end = (EndLine <= 0 || EndLine > Lines.size()) ? int(Lines.size()) : EndLine;
        TShaderCommentFilter filter;
        int i = techniqueLine + 1;
        for (; i < end; ++i) {
            QString line = Lines[i];
            if (!filter.FilterLine(line)) continue;
            if (line.contains(cTechniqueKeyword)) break;
            if (line.contains(cPassKeyword)) {
                // Leading blanks and opening braces are skipped, so "{ pass P0" opens a pass; a
                // line that merely contains "pass " further on is ignored.
                int p = 0;
                while (p < line.size() && (line[p] == u' ' || line[p] == u'\t' || line[p] == u'{')) ++p;
                const QString candidate = line.mid(p);
                if (!candidate.startsWith(cPassKeyword)) continue;
                if (!Passes.Items.empty()) Passes.Items.back().LineNrPass_End = i - 1;
                TQMX_D3D12_Shader_Technique_Pass_Data pass;
                pass.PassNr = int32_t(Passes.Items.size());
                pass.PassName = candidate.mid(4).trimmed();
                pass.LineNrPass_Begin = i;
                Passes.Items.push_back(pass);
                // The rest of a pass line is not searched for compile statements; they count from
                // the next line on.
                continue;
            }
            if (Passes.Items.empty() || Passes.Items.back().PassName.isEmpty()) continue;
            TQMX_D3D12_Shader_Technique_Pass_Data& pass = Passes.Items.back();
            // Runs over the enum values as numbers, so the shader function types must stay
            // contiguous between these two. The first statement accepted ends the loop, which
            // gives one function per line.
            for (int t = sft_VertexShader; t <= sft_DXR_HitIntersectionShader; ++t) {
                const auto type = TQMX_D3D12_ShaderFunctionType(t);
                const QString statement = ShaderFunctionStatementKeyword(type) + cCompileText;
                const int at = line.indexOf(statement);
                if (at < 0) continue;
                const TQMX_D3D12_ShaderPass_Type passType = ShaderFunctionPassType(type);
                // The first accepted statement fixes the type of the pass. A later one of another
                // type is logged and dropped, and the pass keeps what it has.
                if (pass.ShaderPassType != spt_NULL && pass.ShaderPassType != passType) {
                    RendererHintText(
                        QStringLiteral("GetD3D12ShaderTechnique_Passes_Array(") + FileName + QStringLiteral("->") +
                        TechniqueName + QStringLiteral(").GetShaderFunctionType(.Pass[") + QString::number(t) +
                        QStringLiteral("]) error @Line[") + QString::number(i) +
                        QStringLiteral("]: Shader type mixed in single pass (") + ShaderPassTypeName(passType) +
                        QStringLiteral(" + ") + ShaderPassTypeName(pass.ShaderPassType) + QStringLiteral(")"));
                    continue;
                }
                QString rest = line.mid(at + statement.size());
                while (!rest.isEmpty() && rest.front() == u' ') rest.remove(0, 1);
                // Checked before the type is set, so a statement with nothing behind "compile"
                // does not fix the pass type.
                if (rest.isEmpty()) continue;
                pass.ShaderPassType = passType;
                QString target, name;
                const int blank = rest.indexOf(u' ');
                // "vs_5_0 MainVS()" splits into target "vs_5_0" and name "MainVS". With no blank,
                // both stay empty and the function is still added to the pass; SFD_Add later
                // refuses such settings with null.
                if (blank > 0) {
                    target = rest.left(blank);
                    QString entry = rest.mid(blank + 1);
                    while (!entry.isEmpty() && entry.front() == u' ') entry.remove(0, 1);
                    for (const QString& cut : {QStringLiteral("//"), QStringLiteral("();"), QStringLiteral("()")}) {
                        const int c = entry.indexOf(cut);
                        // A cut at position 0 is not made, as it would leave an empty name.
                        if (c > 0) entry.truncate(c);
                    }
                    name = entry.trimmed();
                }
                pass.AddShaderFunction(type, target, name);
                break;
            }
        }
        // When the scan ran to the end of the list, i equals its size, so the end is held at the
        // last valid index.
        if (!Passes.Items.empty()) Passes.Items.back().LineNrPass_End = std::min(i, int(Lines.size()) - 1);
    } catch (const std::exception&) {
        return false;
    }
    return !Passes.Items.empty();
}

namespace {

// Include names use "/" here; stored effect files may use "\".
QString includeNameToPath(QString Name) {
    Name.replace(u'\\', u'/');
    return Name;
}

bool listContainsNoCase(const QStringList& List, const QString& Name) {
    return List.contains(Name, Qt::CaseInsensitive);
}

// A file that is not where it is named may be found through the media
// search paths.
bool existsOrFound(QString& File) {
    if (GlobalFileExists(File)) return true;
    // The search may put another path into File, so the file is tested again under the name it
    // then has.
    return CallOr(SearchPathServices().SearchFile, false, File) && GlobalFileExists(File);
}

// Walks the includes depth first. List is both the result and the record of what was visited,
// which is what stops files that include each other. A file that exists but cannot be read stays
// listed and adds no includes of its own.
void collectIncludeFiles(const QString& Root, QString File, QStringList& List, QStringList* Missing, bool& Found,
                         int Depth) {
    if (!existsOrFound(File)) return;
    std::unique_ptr<QStringList> lines;
    // Bypasses the shader manager, so the scan sees the stored text and not the lines held by a
    // loaded file object.
    if (!OpenD3D12Shader(File, lines, false, true)) return;
    const QString folder = QFileInfo(File).path();
    TShaderCommentFilter filter;
    for (QString line : *lines) {
        if (!filter.FilterLine(line)) continue;
        if (!line.startsWith(cIncludeKeyword)) continue;
        const QString name = includeNameToPath(includeLineName(line, true));
        if (name.isEmpty()) continue;
        const QFileInfo info(name);
        QString includeFolder = folder;
        // Includes are resolved against the folder of the including file, not of Root:
        // "../lib/a.fx" in a file of folder "fx" becomes "fx/../lib/a.fx" and is cleaned to
        // "lib/a.fx". The cleaning lets one file reached by two routes compare equal.
        if (info.path() != QStringLiteral(".")) includeFolder = QDir(folder).filePath(info.path());
        QString full = QDir::cleanPath(QDir(includeFolder).filePath(info.fileName()));
        if (full.compare(Root, Qt::CaseInsensitive) == 0 || full.compare(File, Qt::CaseInsensitive) == 0 ||
            listContainsNoCase(List, full))
            continue;
        // Kept because existsOrFound may change full; Missing then reports the path that was asked
        // for.
        const QString named = full;
        if (!existsOrFound(full)) {
            if (Missing && !listContainsNoCase(*Missing, named)) Missing->append(named);
            continue;
        }
        // The search can lead to a file already listed under its found path, so the list is
        // checked again for the new name.
        if (full != named && listContainsNoCase(List, full)) continue;
        // Must come before the recursion, whose duplicate check relies on this entry.
        List.append(full);
        Found = true;
        // Every name enters the list once, so a chain of includes ends.
        if (Depth < 64) collectIncludeFiles(Root, full, List, Missing, Found, Depth + 1);
    }
}

}  // namespace

// Names already in List count as visited: they are kept but not followed again. The work is done
// on a copy, so List is unchanged after an exception, and the result tells whether this call added
// a file.
bool GetD3D12ShaderIncludeFiles(const QString& FileName, QStringList& List, QStringList* Missing) {
    bool found = false;
    try {
        QStringList collected = List;
        collectIncludeFiles(FileName, FileName, collected, Missing, found, 0);
        collected.removeDuplicates();
        std::sort(collected.begin(), collected.end(),
                  [](const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) < 0; });
        // Names that differ only in case count once.
        QStringList unique;
        // Comparing with the last name kept is enough, because the sort above ignores case too and
        // puts such names side by side.
        for (const QString& name : collected)
            if (unique.isEmpty() || unique.back().compare(name, Qt::CaseInsensitive) != 0) unique << name;
        List = unique;
    } catch (const std::exception&) {
        return false;
    }
    return found;
}

// Reads the include files, not FileName itself, in the sorted order of GetD3D12ShaderIncludeFiles.
// That order, not the order of the include lines, decides which of two equal names is the earlier
// one. Without include files the result is false.
bool GetD3D12ShaderDefines(const QString& FileName, TShaderDefineList& Defines, QStringList& Errors) {
    bool result = false;
    try {
        QStringList files;
        GetD3D12ShaderIncludeFiles(FileName, files);
        for (const QString& file : files) {
            std::unique_ptr<QStringList> lines;
            result = OpenD3D12Shader(file, lines, false, true);
            if (!result) continue;
            // A new filter per file keeps a block comment left open in one file from swallowing
            // the next.
            TShaderCommentFilter filter;
            for (int i = 0; i < lines->size(); ++i) {
                QString line = (*lines)[i];
                if (!filter.FilterLine(line) || !line.startsWith(cDefineKeyword)) continue;
                // The unfiltered line is kept for messages and DefineLine, while name and content
                // come from the filtered one: "#define SLOT_A 3 // note" gives "SLOT_A" and "3".
                const QString asRead = (*lines)[i];
                const QString text = line.mid(cDefineKeyword.size()).trimmed();
                const QString place = QStringLiteral(" File[") + file + QStringLiteral("], Line[") +
                                      QString::number(i) + QStringLiteral("]:");
                if (text.isEmpty()) {
                    Errors << QStringLiteral("ERROR: #define empty!") + place << QStringLiteral("  ") + asRead
                           << QString();
                    continue;
                }
                const int blank = text.indexOf(u' ');
                // A name without a value, such as "#define USE_FOG", is skipped without a message
                // and does not enter Defines.
                if (blank < 0) continue;  // a flag
                TShaderDefineStringListObject define;
                define.DefineName = text.left(blank).trimmed();
                define.DefineContent = text.mid(blank + 1).trimmed();
                define.DefineLine = asRead;
                define.DefineFile = file;
                define.DefineLineNr = i;
                // A repeated name is a warning, not an error: the new define is still added below
                // if it has content. Each problem is a group of text lines closed by an empty one.
                if (const TShaderDefineStringListObject* earlier = Defines.Find(define.DefineName))
                    Errors << QStringLiteral("WARNING: #define already exists!") + place
                           << QStringLiteral("  ") + asRead << QStringLiteral("  ") + earlier->DefineLine
                           << QStringLiteral("    (in File[") + earlier->DefineFile + QStringLiteral("], Line[") +
                                  QString::number(earlier->DefineLineNr) + QStringLiteral("])")
                           << QString();
                if (define.DefineContent.isEmpty()) {
                    Errors << QStringLiteral("ERROR: #define without content!") + place << QStringLiteral("  ") + asRead
                           << QString();
                    continue;
                }
                Defines.Add(define);
            }
        }
    } catch (const std::exception&) {
        return false;
    }
    return result;
}
