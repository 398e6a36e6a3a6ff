#pragma once
// Inline style tags of the text renderer: the tag list of a text object (one
// line per tag: "tag@[CDATA;]scale;offsetUp;offsetDown;r;g;b;a", an
// optional first "[Default]" line giving the default style), the styles it
// gives, the stack of open styles and the scanner that consumes tags at a
// position of the text while a 3D text is measured and drawn.

#include <QString>
#include <QStringView>

#include <vector>

struct TQMX_SurfaceFont_Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const TQMX_SurfaceFont_Color&) const = default;
};

struct TQMX_SurfaceFont_TextStyle {
    double TextScale = 1.0;
    double TextLineOffsetUp = 0.0;    // in line heights, above a line it begins
    double TextLineOffsetDown = 0.0;  // in line heights, below each line break taken in it
    TQMX_SurfaceFont_Color TextColor;
    bool operator==(const TQMX_SurfaceFont_TextStyle&) const = default;
};

// The tags of a list with their styles, by index (an index outside the
// list reads the neutral style and an empty tag).
class TQMX_SurfaceFont_XMLFormatData {
public:
    int Count() const { return int(FTag.size()); }
    void SetCount(int Value);
    QString Tag(int Index) const;
    QString StartTag(int Index) const;  // tag + ">"
    QString EndTag(int Index) const;    // "/" + tag + ">"
    TQMX_SurfaceFont_TextStyle Style(int Index) const;
    void SetTag(int Index, const QString& Value);
    void SetStyle(int Index, const TQMX_SurfaceFont_TextStyle& Value);

private:
    std::vector<QString> FTag, FStartTag, FEndTag;
    std::vector<TQMX_SurfaceFont_TextStyle> FStyle;
};

// The open styles, the top last; empty: the default style.
class TQMX_SurfaceFont_TextStyle_Stack {
public:
    explicit TQMX_SurfaceFont_TextStyle_Stack(const TQMX_SurfaceFont_TextStyle* Default) : FDefault(Default) {}
    void AddToStack(const TQMX_SurfaceFont_TextStyle& Style) { FStack.push_back(Style); }
    // Pops the top (if any) and gives the new top or the default style.
    TQMX_SurfaceFont_TextStyle RemoveFromStack();
    TQMX_SurfaceFont_TextStyle GetTextStyle() const;
    void ClearStack() { FStack.clear(); }
    int Count() const { return int(FStack.size()); }

private:
    const TQMX_SurfaceFont_TextStyle* FDefault;
    std::vector<TQMX_SurfaceFont_TextStyle> FStack;
};

// One line of a tag list: false when it is no tag (no "@", or "@" last).
// Missing or unreadable fields take Defaults.
bool ParseTagLine(const QString& Line, const TQMX_SurfaceFont_TextStyle& Defaults, QString& Tag,
                  TQMX_SurfaceFont_TextStyle& Style);

// The tag list's tags into Data and its "[Default]" line into Default.
void AssignTagListTo(const QString& TagList, TQMX_SurfaceFont_XMLFormatData& Data, TQMX_SurfaceFont_TextStyle& Default);

// Consumes the tags standing at Position of Text: a known start tag makes
// its style current and pushes it, a known end tag pops once; any bracket
// is skipped. True when a known tag was applied.
bool ProcessTags(const TQMX_SurfaceFont_XMLFormatData& Data, const TQMX_SurfaceFont_TextStyle& Default,
                 TQMX_SurfaceFont_TextStyle& Style, TQMX_SurfaceFont_TextStyle_Stack& Stack, QStringView Text,
                 qsizetype& Position, bool& TagThenLineBreak, bool& EndTagSeen);
