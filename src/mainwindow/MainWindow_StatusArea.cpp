#include "mainwindow/MainWindow_StatusArea.h"

#include "mainwindow/MainWindow_ToolPanels.h"

#include "foundation/Global_Formatting.h"
#include "foundation/Global_Log.h"
#include "foundation/ZEL_Services.h"
#include "foundation/forms/SchiebeRegler_Component.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Transport.h"
#include "mainwindow/MainPass.h"
#include "services/AudioServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QRawFont>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The panel lays its children out itself whenever its size changes.
class TEvenPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent* Event) override {
        QWidget::resizeEvent(Event);
        LayoutChildrenEvenly(this);
    }
};

QString StatusName(TMediaStatus Status) {
    switch (Status) {
        case msClosed:
            return QStringLiteral("Close");
        case msStopped:
            return QStringLiteral("Stop");
        case msPaused:
            return QStringLiteral("Pause");
        case msPlaying:
            return QStringLiteral("Play");
        case msRecording:
            return QStringLiteral("Record");
    }
    return QString();
}

// The rate with '.' and up to five decimals, trailing zeros removed down to
// one decimal.
QString RateText(double Rate) {
    QString text = QString::number(Rate, 'f', 5);
    while (text.endsWith(QLatin1Char('0')) && text.indexOf(QLatin1Char('.')) < text.size() - 2) text.chop(1);
    return text;
}

// A typed time as a position; a text that is no time is logged and changes
// nothing.
bool TypedPosition(const QString& Text, int64_t& Position) {
    if (GlobalTimeStrToPosition(Position, GlobalMediaManager->SToPosition(1), Text.trimmed())) return true;
    GlobalApplicationHintText(QStringLiteral("Not a time: \"%1\"").arg(Text), true);
    return false;
}

TMehrSpurControl* ActiveControl() {
    TFormMehrspurEditor* window = TFormMehrspurEditor::Instance();
    return window ? window->ActiveMehrSpurControl() : nullptr;
}

// The hint line. Its layout takes no width from it (a long hint is cut at
// the window's edge), only the height of its text, and a hint of one line
// in its font's own characters (printable ASCII that the font has, not rich
// text) is as high as any other such line: such a hint asks for the height
// measured for one, and no width, without being laid out. The log's lines
// (paths, say) would otherwise be laid out whole on every change only to be
// measured. The line is measured when the label is made (and again once its
// font or frame changed); any other text is measured as a label measures it.
class THintLineLabel : public QLabel {
public:
    explicit THintLineLabel(QWidget* Parent) : QLabel(Parent) {
        setText(QStringLiteral("x"));
        (void)OneLineHeight();
        setText(QString());
    }

    QSize sizeHint() const override { return OneLineHeight() ? QSize(0, FOneLine.Size.height()) : QLabel::sizeHint(); }
    QSize minimumSizeHint() const override {
        return OneLineHeight() ? QSize(0, FOneLine.MinimumSize.height()) : QLabel::minimumSizeHint();
    }

private:
    // What the height of a one-line hint depends on besides its text.
    struct TKey {
        QFont Font;
        QMargins Margins;
        int Margin = 0;
        int Indent = 0;
        int FrameWidth = 0;
        Qt::Alignment Alignment;
        QSize MinimumSize;
        bool operator==(const TKey&) const = default;
    };
    struct TOneLine {
        std::optional<TKey> Key;
        std::array<bool, 0x7f - 0x20> InFont{};  // of the printable ASCII characters
        QSize Size;
        QSize MinimumSize;
        bool Measured = false;
    };

    // Whether the text is one line of the font's own characters; the first
    // such text of the label's settings is measured, as a label measures it.
    bool OneLineHeight() const {
        const QString& Text = text();
        if (Text.isEmpty() || wordWrap() || textFormat() == Qt::RichText || textFormat() == Qt::MarkdownText)
            return false;
        TKey Key{font(), contentsMargins(), margin(), indent(), frameWidth(), alignment(), minimumSize()};
        if (FOneLine.Key != Key) {
            FOneLine = TOneLine();
            const QFontMetrics Metrics(Key.Font);
            for (char16_t C = 0x20; C < 0x7f; ++C) FOneLine.InFont[C - 0x20] = Metrics.inFont(QChar(C));
            FOneLine.Key = std::move(Key);
        }
        bool Printed = false;
        for (const QChar C : Text) {
            const char16_t U = C.unicode();
            if (U < 0x20 || U >= 0x7f || !FOneLine.InFont[U - 0x20]) return false;
            Printed |= U != u' ';
        }
        if (!Printed || (textFormat() == Qt::AutoText && Qt::mightBeRichText(Text))) return false;
        if (!FOneLine.Measured) {
            FOneLine.Size = QLabel::sizeHint();
            FOneLine.MinimumSize = QLabel::minimumSizeHint();
            FOneLine.Measured = true;
        }
        return true;
    }

    mutable TOneLine FOneLine;
};

}  // namespace

void LayoutChildrenEvenly(QWidget* Panel) {
    QList<QWidget*> children = Panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    const int n = int(children.size());
    if (n == 0) return;
    const int width = Panel->contentsRect().width();
    const int w = width / n;
    const int r = width % n;
    int left = 0;
    for (int i = 0; i < n; ++i) {
        QWidget* child = children[i];
        const int childWidth = w - 1 + (i < r ? 1 : 0);
        child->setGeometry(left, 0, childWidth, Panel->height());
        left += childWidth + 1;
    }
    QWidget* last = children.last();
    last->setGeometry(last->x(), 0, width - last->x(), Panel->height());
}

namespace {
// The line edit's margin left and right of its text.
constexpr int cTextMargin = 2;
}  // namespace

// The glyph of each character of the field's texts, laid out alone in the
// field's font, and whether two characters side by side stand where their
// advances put them (no kerning between them).
struct TLocatorTimeField::TGlyphs {
    struct TGlyph {
        bool Usable = false;
        quint32 Index = 0;
        QPointF Position;  // of the glyph in its own layout (the baseline's y)
        qreal Advance = 0;
        qreal Top = 0;  // its bounding box, from the baseline
        qreal Bottom = 0;
        qreal Left = 0;  // and from its pen position
        qreal Right = 0;
    };
    explicit TGlyphs(const QFont& Font) : Font(Font) {}

    // Text laid out as the line edit lays out its text; Advance is the
    // line's.
    static QList<QGlyphRun> Runs(const QString& Text, const QFont& Font, qreal* Advance = nullptr) {
        QTextLayout layout(Text, Font);
        QTextOption option = layout.textOption();
        option.setTextDirection(Qt::LeftToRight);
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        if (!line.isValid()) return {};
        if (Advance) *Advance = line.horizontalAdvance();
        return layout.glyphRuns();
    }
    const TGlyph& Glyph(QChar C) {
        // A time's characters are ASCII: they are looked up in a table, each
        // refresh looks up every character of the time a few times.
        const bool ascii = C.unicode() < cAsciiCount;
        if (ascii && AsciiKnown[C.unicode()]) return Ascii[C.unicode()];
        if (!ascii) {
            const auto found = Chars.constFind(C);
            if (found != Chars.constEnd()) return *found;
        }
        TGlyph glyph;
        qreal advance = 0;
        const QList<QGlyphRun> runs = Runs(QString(C), Font, &advance);
        if (runs.size() == 1 && runs[0].glyphIndexes().size() == 1 && !C.isSpace()) {
            const QGlyphRun& run = runs[0];
            if (!Raw.isValid()) Raw = run.rawFont();
            if (run.rawFont() == Raw) {
                glyph.Usable = true;
                glyph.Index = run.glyphIndexes()[0];
                glyph.Position = run.positions()[0];
                glyph.Advance = advance;
                const QRectF box = QFontMetricsF(Font).boundingRect(QString(C));
                glyph.Top = box.top();
                glyph.Bottom = box.bottom();
                glyph.Left = box.left();
                glyph.Right = box.right();
            }
        }
        if (ascii) {
            AsciiKnown[C.unicode()] = true;
            return Ascii[C.unicode()] = glyph;
        }
        return *Chars.insert(C, glyph);
    }
    bool Apart(QChar A, QChar B) {
        const bool ascii = A.unicode() < cAsciiCount && B.unicode() < cAsciiCount;
        int8_t& known = AsciiPairs[ascii ? A.unicode() * cAsciiCount + B.unicode() : 0];
        if (ascii && known >= 0) return known != 0;
        const uint32_t key = (uint32_t(A.unicode()) << 16) | B.unicode();
        if (!ascii)
            if (const auto found = Pairs.constFind(key); found != Pairs.constEnd()) return *found;
        const QList<QGlyphRun> runs = Runs(QString(A) + B, Font);
        const bool apart = runs.size() == 1 && runs[0].glyphIndexes().size() == 2 &&
                           runs[0].glyphIndexes()[0] == Glyph(A).Index && runs[0].glyphIndexes()[1] == Glyph(B).Index &&
                           runs[0].positions()[1] == Glyph(B).Position + QPointF(Glyph(A).Advance, 0);
        if (ascii)
            known = apart ? 1 : 0;
        else
            Pairs.insert(key, apart);
        return apart;
    }

    qreal Width(const QString& Text) {
        qreal width = 0;
        for (const QChar c : Text) width += Glyph(c).Advance;
        return width;
    }

    static constexpr int cAsciiCount = 128;
    QFont Font;
    QRawFont Raw;
    std::array<TGlyph, cAsciiCount> Ascii{};
    std::array<bool, cAsciiCount> AsciiKnown{};
    // Of each pair of ASCII characters: -1 not laid out yet, else Apart's answer.
    std::vector<int8_t> AsciiPairs = std::vector<int8_t>(cAsciiCount * cAsciiCount, int8_t(-1));
    // The other characters.
    QHash<QChar, TGlyph> Chars;
    QHash<uint32_t, bool> Pairs;
};

TLocatorTimeField::TLocatorTimeField(QWidget* Parent) : QLineEdit(Parent) {
    FRefresh.setSingleShot(true);
    FRefresh.setTimerType(Qt::PreciseTimer);
    connect(&FRefresh, &QTimer::timeout, this, [this] { TakePending(); });
    FTextFollows.setSingleShot(true);
    connect(&FTextFollows, &QTimer::timeout, this, [this] { FollowText(); });
    // A text set from outside shows as it is.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!FSettingText && FDrawsItself) {
            FDrawsItself = false;
            FTextFollows.stop();
        }
    });
}

TLocatorTimeField::~TLocatorTimeField() = default;

void TLocatorTimeField::ShowTime(const QString& Text) {
    if (Text == TimeText()) return;
    FNext = Text;
    FPending = true;
    const double hz = ScreenRefreshRateOf(this);
    const int64_t now = GlobalGetTickCount();
    if (hasFocus() || ScreenRefreshAt(now, hz) != FTakenRefresh) {
        TakePending();
        return;
    }
    // The passes of the next refresh take it; without one the field takes
    // it a refresh later itself.
    if (!FRefresh.isActive())
        FRefresh.start(int(NextScreenRefreshTime(now, hz) - now + std::clamp(qRound(1000.0 / hz), 4, 50)));
}

void TLocatorTimeField::TakePending() {
    FRefresh.stop();
    if (!FPending) return;
    FPending = false;
    FTakenRefresh = ScreenRefreshAt(GlobalGetTickCount(), ScreenRefreshRateOf(this));
    const int64_t now = GlobalGetTickCount();
    if (isVisible() && !hasFocus() && !hasSelectedText() && CanDraw(FNext)) {
        if (FDrawsItself && FDrawn == FNext) return;
        if (!FDrawsItself) {
            // The line edit shows this time once more; the field draws the
            // times that follow itself, scrolled on from the line edit's
            // scroll of a text it painted from the start.
            SetOwnText(FNext);
            FDrawn = FNext;
            FDrawsItself = true;
            FScroll = 0;
            return;
        }
        UpdateChangedGlyphs(std::exchange(FDrawn, FNext));
        // The line edit's text is set once the time stands, or when it has
        // lagged behind long enough (each setting also repaints the field).
        if (FLagsSince < 0) FLagsSince = now;
        if (!FTextFollows.isActive() || now - FLagsSince < kTextLagsAtMostMs - kTextFollowsMs)
            FTextFollows.start(kTextFollowsMs);
        return;
    }
    FDrawsItself = false;
    FTextFollows.stop();
    SetOwnText(FNext);
}

void TLocatorTimeField::SetOwnText(const QString& Text) {
    if (text() == Text) return;
    FSettingText = true;
    setText(Text);
    FSettingText = false;
}

void TLocatorTimeField::FollowText() {
    FTextFollows.stop();
    FLagsSince = -1;
    if (FDrawsItself) SetOwnText(FDrawn);
}

int TLocatorTimeField::NextScroll(int Scroll, int Width) const {
    // The line edit's scroll of a left-aligned text with the cursor at its
    // end, from its scroll at the last paint.
    const int room = TextArea().width() - 2 * cTextMargin;
    const int used = Width + 1;
    if (used <= room) return 0;
    if (Width - Scroll >= room) return Width - room + 1;
    if (Width - Scroll < 0 && Scroll < used) return Width;
    if (used - Scroll < room) return used - room + 1;
    return std::max(0, Scroll);
}

void TLocatorTimeField::UpdateChangedGlyphs(const QString& Before) {
    // A time of the same width and scroll as the one painted: only the
    // glyphs that changed are painted again (the digits of a moving time);
    // the rest of the field stands as it is.
    const qreal width = FGlyphs ? FGlyphs->Width(FDrawn) : -1;
    if (!FGlyphs || Before.size() != FDrawn.size() || FGlyphs->Width(Before) != width ||
        NextScroll(FScroll, qRound(width)) != FScroll) {
        update();
        return;
    }
    qsizetype first = 0;
    qreal left = 0;
    while (first < FDrawn.size() && FDrawn[first] == Before[first]) left += FGlyphs->Glyph(FDrawn[first++]).Advance;
    if (first == FDrawn.size()) return;
    qsizetype last = FDrawn.size() - 1;
    qreal right = width;
    while (FDrawn[last] == Before[last]) right -= FGlyphs->Glyph(FDrawn[last--]).Advance;
    // The ink of a changed glyph may reach beyond its advance.
    qreal inkLeft = left, inkRight = right;
    for (const QString* text : {&Before, static_cast<const QString*>(&FDrawn)}) {
        qreal x = left;
        for (qsizetype i = first; i <= last; ++i) {
            const TGlyphs::TGlyph& glyph = FGlyphs->Glyph((*text)[i]);
            inkLeft = std::min(inkLeft, x + glyph.Position.x() + glyph.Left);
            inkRight = std::max(inkRight, x + glyph.Position.x() + glyph.Right);
            x += glyph.Advance;
        }
    }
    const QRect contents = TextArea();
    const int origin = contents.x() + cTextMargin - FScroll;
    const int from = origin + int(std::floor(inkLeft)) - 1;
    const int to = origin + int(std::ceil(inkRight)) + 1;
    update(QRect(from, contents.y(), to - from, contents.height()).intersected(contents));
}

bool TLocatorTimeField::PaintPanelPart(QPainter& Painter, const QStyleOptionFrame& Panel, const QRect& Part) {
    const qreal ratio = devicePixelRatioF();
    if (ratio != std::round(ratio)) return false;
    const TPanelKey key{Panel.rect.size(), palette().cacheKey(), int(Panel.state), style(), ratio};
    if (!FPanelKey || *FPanelKey != key) {
        FPanelKey = key;
        // The panel alone, painted once for the field's size and look.
        FPanelPicture = QImage((QSizeF(Panel.rect.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        FPanelPicture.setDevicePixelRatio(ratio);
        FPanelPicture.fill(Qt::transparent);
        QPainter painter(&FPanelPicture);
        QStyleOptionFrame alone = Panel;
        alone.rect.moveTopLeft(QPoint(0, 0));
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &alone, &painter, this);
    }
    // Where the panel covers the part wholly, its picture is what painting
    // it there leaves, whatever lies below.
    const QRect source((QPointF(Part.topLeft() - Panel.rect.topLeft()) * ratio).toPoint(),
                       (QSizeF(Part.size()) * ratio).toSize());
    if (!FPanelPicture.rect().contains(source)) return false;
    for (int y = source.top(); y <= source.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(FPanelPicture.constScanLine(y));
        for (int x = source.left(); x <= source.right(); ++x)
            if (qAlpha(line[x]) != 255) return false;
    }
    Painter.drawImage(Part, FPanelPicture, source);
    return true;
}

bool TLocatorTimeField::CanDraw(const QString& Text) {
    // A style sheet draws the field its own way.
    if (Text.isEmpty() || Text.size() > 64 || !alignment().testFlag(Qt::AlignLeft) ||
        QByteArrayView(style()->metaObject()->className()) == "QStyleSheetStyle")
        return false;
    if (!FGlyphs || FGlyphs->Font != font()) FGlyphs = std::make_unique<TGlyphs>(font());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        if (!FGlyphs->Glyph(Text[i]).Usable) return false;
        if (i > 0 && !FGlyphs->Apart(Text[i - 1], Text[i])) return false;
    }
    return true;
}

QRect TLocatorTimeField::TextArea() const {
    // Asked several times a refresh while the time moves: the style's answer
    // is kept for the field's size, style, margins and frame.
    const TTextAreaKey key{size(), style(), textMargins(), hasFrame(), layoutDirection()};
    if (FTextAreaKey && *FTextAreaKey == key) return FTextArea;
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    FTextArea = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins());
    FTextAreaKey = key;
    return FTextArea;
}

bool TLocatorTimeField::event(QEvent* Event) {
    switch (Event->type()) {
        case QEvent::Show:
            // The glyphs of a time are laid out when the field first shows,
            // not with the first time it takes (at the end of a project's
            // open); those of other characters follow as times need them.
            if (!FGlyphs) CanDraw(QStringLiteral("00:00:00.000"));
            break;
        case QEvent::FocusIn:
            // The operator edits the time the field is about to show.
            TakePending();
            FollowText();
            FDrawsItself = false;
            break;
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
            FollowText();
            break;
        default:
            break;
    }
    return QLineEdit::event(Event);
}

void TLocatorTimeField::changeEvent(QEvent* Event) {
    // The glyphs are laid out again in a new font or style.
    if (Event->type() == QEvent::FontChange || Event->type() == QEvent::StyleChange) {
        FGlyphs.reset();
        FTextAreaKey.reset();
        FollowText();
        FDrawsItself = false;
    }
    QLineEdit::changeEvent(Event);
}

void TLocatorTimeField::paintEvent(QPaintEvent* Event) {
    if (!FDrawsItself || hasFocus() || ((!FGlyphs || FGlyphs->Font != font()) && !CanDraw(FDrawn))) {
        if (FDrawsItself) {
            FollowText();
            FDrawsItself = false;
        }
        QLineEdit::paintEvent(Event);
        return;
    }
    // As the line edit paints a left-aligned text with the cursor at its
    // end, without the cursor or a selection.
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect contents = TextArea();
    // Glyphs that changed: the panel within their room is taken from its
    // picture where it covers that room.
    if (!contents.contains(Event->rect()) || !PaintPanelPart(painter, panel, Event->rect()))
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    painter.setClipRect(contents);

    constexpr int cVerticalMargin = 1;
    const QFontMetrics metrics = fontMetrics();
    QVector<quint32> indexes;
    QVector<QPointF> positions;
    indexes.reserve(FDrawn.size());
    positions.reserve(FDrawn.size());
    qreal x = 0;
    qreal top = 0;
    qreal bottom = 0;
    for (const QChar c : FDrawn) {
        const TGlyphs::TGlyph& glyph = FGlyphs->Glyph(c);
        indexes << glyph.Index;
        positions << glyph.Position + QPointF(x, 0);
        top = indexes.size() == 1 ? glyph.Top : std::min(top, glyph.Top);
        bottom = indexes.size() == 1 ? glyph.Bottom : std::max(bottom, glyph.Bottom);
        x += glyph.Advance;
    }
    const int height = std::max(qRound(bottom - top), metrics.height());
    int lineTop;
    switch (QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignVertical_Mask) {
        case Qt::AlignBottom:
            lineTop = contents.y() + contents.height() - height - cVerticalMargin;
            break;
        case Qt::AlignTop:
            lineTop = contents.y() + cVerticalMargin;
            break;
        default:
            lineTop = contents.y() + (contents.height() - height + 1) / 2;
            break;
    }
    FScroll = NextScroll(FScroll, qRound(x));
    QGlyphRun run;
    run.setRawFont(FGlyphs->Raw);
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    painter.setPen(palette().text().color());
    painter.drawGlyphRun(QPointF(contents.x() + cTextMargin - FScroll, lineTop), run);
}

TMainWindowStatusArea::TMainWindowStatusArea(TMainWindowTransport* Transport, QWidget* Parent)
    : QWidget(Parent), FTransport(Transport) {
    setObjectName(QStringLiteral("Panel_Unten"));
    // A bar of one row: it never grows in height, and it never widens the
    // window (what does not fit is cut at the window's right edge), so the
    // window keeps the width that its layout gives it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);

    Label_Playback = new QLabel(QStringLiteral("Playback"), this);
    Label_Playback->setObjectName(QStringLiteral("scExPanel_Playback"));
    row->addWidget(Label_Playback);
    MouseUpDownEdit_ZeitAnzeige = new TLocatorTimeField(this);
    MouseUpDownEdit_ZeitAnzeige->setObjectName(QStringLiteral("MouseUpDownEdit_ZeitAnzeige"));
    MouseUpDownEdit_ZeitAnzeige->setToolTip(QStringLiteral("Locatorposition"));
    MouseUpDownEdit_ZeitAnzeige->setFixedWidth(110);
    row->addWidget(MouseUpDownEdit_ZeitAnzeige);

    Label_Speed = new QLabel(QStringLiteral("Speed (1)"), this);
    Label_Speed->setObjectName(QStringLiteral("Label_Speed"));
    Label_Speed->installEventFilter(this);
    row->addWidget(Label_Speed);
    SchiebeRegler_Speed = new TSchiebeRegler(this);
    SchiebeRegler_Speed->setObjectName(QStringLiteral("SchiebeRegler_Speed"));
    SchiebeRegler_Speed->SetMinValue(0);
    SchiebeRegler_Speed->SetMaxValue(2000);
    SchiebeRegler_Speed->UpdateValue(1000);
    SchiebeRegler_Speed->SetZuzezuvoValue(1000);
    SchiebeRegler_Speed->SetIncrement_L(10);
    SchiebeRegler_Speed->SetIncrement_R(1);
    SchiebeRegler_Speed->setFixedWidth(100);
    row->addWidget(SchiebeRegler_Speed);

    Label_PlaybackVolume = new QLabel(QStringLiteral("Volume"), this);
    Label_PlaybackVolume->setObjectName(QStringLiteral("Label_PlaybackVolume"));
    Label_PlaybackVolume->installEventFilter(this);
    row->addWidget(Label_PlaybackVolume);
    SchiebeRegler_PlaybackVolume = new TSchiebeRegler(this);
    SchiebeRegler_PlaybackVolume->setObjectName(QStringLiteral("SchiebeRegler_PlaybackVolume"));
    SchiebeRegler_PlaybackVolume->SetMinValue(0);
    SchiebeRegler_PlaybackVolume->SetMaxValue(100);
    SchiebeRegler_PlaybackVolume->UpdateValue(100);
    SchiebeRegler_PlaybackVolume->SetZuzezuvoValue(100);
    SchiebeRegler_PlaybackVolume->SetIncrement_L(1);
    SchiebeRegler_PlaybackVolume->SetIncrement_R(1);
    SchiebeRegler_PlaybackVolume->setFixedWidth(100);
    row->addWidget(SchiebeRegler_PlaybackVolume);
    FSystemVolume = new TSystemVolumeSlider(FTransport, this);
    row->addWidget(FSystemVolume);

    Panel_LocatorAndAreaInfo = new TEvenPanel(this);
    Panel_LocatorAndAreaInfo->setObjectName(QStringLiteral("Panel_LocatorAndAreaInfo"));
    Panel_LocatorAndAreaInfo->setFixedWidth(161);
    Panel_LocatorAndAreaInfo->setMinimumHeight(22);
    Edit_Anzeige_AreaStart = new QLineEdit(Panel_LocatorAndAreaInfo);
    Edit_Anzeige_AreaStart->setObjectName(QStringLiteral("Edit_Anzeige_AreaStart"));
    Edit_Anzeige_AreaEnd = new QLineEdit(Panel_LocatorAndAreaInfo);
    Edit_Anzeige_AreaEnd->setObjectName(QStringLiteral("Edit_Anzeige_AreaEnd"));
    row->addWidget(Panel_LocatorAndAreaInfo);

    Panel_Infos = new QWidget(this);
    Panel_Infos->setObjectName(QStringLiteral("Panel_Infos"));
    auto* infos = new QHBoxLayout(Panel_Infos);
    infos->setContentsMargins(0, 0, 0, 0);
    // The list widens over the window while it is open.
    ComboBox_Informations = new TInformationsComboBox(window(), Panel_Infos);
    ComboBox_Informations->setObjectName(QStringLiteral("ComboBox_Informations"));
    ComboBox_Informations->setToolTip(QStringLiteral("Shows the state of all output-devices"));
    ComboBox_Informations->setMinimumWidth(160);
    infos->addWidget(ComboBox_Informations);
    StatusBar_Infos = new THintLineLabel(Panel_Infos);
    StatusBar_Infos->setObjectName(QStringLiteral("StatusBar_Infos"));
    // A long hint is cut at the window's edge; it never widens the window.
    StatusBar_Infos->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    infos->addWidget(StatusBar_Infos, 1);
    row->addWidget(Panel_Infos, 1);

    Panel_ProgramBUSY = new QWidget(this);
    Panel_ProgramBUSY->setObjectName(QStringLiteral("Panel_ProgramBUSY"));
    auto* busy = new QHBoxLayout(Panel_ProgramBUSY);
    busy->setContentsMargins(0, 0, 0, 0);
    Label_ProgramBUSY = new QLabel(Panel_ProgramBUSY);
    Label_ProgramBUSY->setObjectName(QStringLiteral("Label_ProgramBUSY"));
    busy->addWidget(Label_ProgramBUSY);
    ProgressBar_ProgramBUSY_Progress = new QProgressBar(Panel_ProgramBUSY);
    ProgressBar_ProgramBUSY_Progress->setObjectName(QStringLiteral("ProgressBar_ProgramBUSY_Progress"));
    ProgressBar_ProgramBUSY_Progress->setTextVisible(false);
    ProgressBar_ProgramBUSY_Progress->setFixedWidth(100);
    busy->addWidget(ProgressBar_ProgramBUSY_Progress);
    // The moving bar only says that work goes on.
    ProgressBar_ProgramBUSY_Marquee = new QProgressBar(Panel_ProgramBUSY);
    ProgressBar_ProgramBUSY_Marquee->setObjectName(QStringLiteral("ProgressBar_ProgramBUSY_Marquee"));
    ProgressBar_ProgramBUSY_Marquee->setTextVisible(false);
    ProgressBar_ProgramBUSY_Marquee->setRange(0, 0);
    ProgressBar_ProgramBUSY_Marquee->setFixedWidth(60);
    busy->addWidget(ProgressBar_ProgramBUSY_Marquee);
    Panel_ProgramBUSY->hide();
    row->addWidget(Panel_ProgramBUSY);

    // Only what the user does moves the transport.
    SchiebeRegler_Speed->OnValueChanged = [this](QObject*, bool ByMouse) {
        if (!ByMouse) return;
        FTransport->SpeedSliderChanged(SchiebeRegler_Speed->Value());
        UpdatePlaybackSpeedDisplay();
    };
    SchiebeRegler_PlaybackVolume->OnValueChanged = [this](QObject*, bool ByMouse) {
        if (!ByMouse) return;
        FTransport->ChangePlaybackVolume(SchiebeRegler_PlaybackVolume->Value());
        UpdatePlaybackVolumeDisplay();
    };
    connect(Edit_Anzeige_AreaStart, &QLineEdit::editingFinished, this, [this] {
        AreaTextEntered(true, Edit_Anzeige_AreaStart->text(),
                        QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
    });
    connect(Edit_Anzeige_AreaEnd, &QLineEdit::editingFinished, this, [this] {
        AreaTextEntered(false, Edit_Anzeige_AreaEnd->text(),
                        QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
    });
    connect(MouseUpDownEdit_ZeitAnzeige, &QLineEdit::returnPressed, this,
            [this] { LocatorTextEntered(MouseUpDownEdit_ZeitAnzeige->text()); });
    // The speed and volume captions start as the status pass shows them: its
    // first run (in the start-up's open, behind the first paint) would widen
    // them and lay out and draw the window again.
    UpdatePlaybackSpeedDisplay();
    UpdatePlaybackVolumeDisplay();
}

void TMainWindowStatusArea::ProgramBUSY_Show(bool Visible) {
    if (Visible) {
        ProgressBar_ProgramBUSY_Progress->setValue(0);
        Label_ProgramBUSY->clear();
    }
    Panel_ProgramBUSY->setVisible(Visible);
}

void TMainWindowStatusArea::ProgramBUSY_SetMax(int Max) {
    ProgressBar_ProgramBUSY_Progress->setRange(0, std::max(Max, 0));
}

void TMainWindowStatusArea::ProgramBUSY_SetProgress(int Position, const QString& Label) {
    ProgressBar_ProgramBUSY_Progress->setValue(
        std::clamp(Position, ProgressBar_ProgramBUSY_Progress->minimum(), ProgressBar_ProgramBUSY_Progress->maximum()));
    Label_ProgramBUSY->setText(Label);
}

bool TMainWindowStatusArea::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(Event)->propertyName() == "Tag") {
        if (Watched == Label_Speed) FSpeedTagChanged = true;
        if (Watched == Label_PlaybackVolume) FVolumeTagChanged = true;
    }
    if (Event->type() == QEvent::MouseButtonDblClick) {
        if (Watched == Label_Speed) {
            FTransport->Speed_ResetToOne();
            if (QWidget* focus = window()->focusWidget()) focus->clearFocus();
            UpdatePlaybackSpeedDisplay();
            return true;
        }
        if (Watched == Label_PlaybackVolume) {
            FTransport->PlaybackVolumeLabelDoubleClick();
            UpdatePlaybackVolumeDisplay();
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------------------
// Temporary hint and information line
// ---------------------------------------------------------------------------

void TMainWindowStatusArea::SetTempHint(const QString& Text) {
    std::lock_guard<std::mutex> lock(CS_SetCaption);
    if (Text == FTempHint) return;
    FTempHint = Text;
    FStatusBarNeedsUpdate = true;
}

bool TMainWindowStatusArea::TempHintPending() const {
    std::lock_guard<std::mutex> lock(CS_SetCaption);
    return FStatusBarNeedsUpdate;
}

void TMainWindowStatusArea::ShowTempHint() {
    QString text;
    {
        std::lock_guard<std::mutex> lock(CS_SetCaption);
        if (!FStatusBarNeedsUpdate) return;
        FStatusBarNeedsUpdate = false;
        text = FTempHint;
    }
    StatusBar_Infos->setText(text);
}

void TMainWindowStatusArea::Update_InfoSections() {
    if (!ComboBox_Informations->isVisible()) return;
    // An open list is left alone.
    if (ComboBox_Informations->view() && ComboBox_Informations->view()->isVisible()) return;
    const QString line = QStringLiteral("Wavemixer: ") + CallOr(AudioServices().WaveMixerInformations, QString());
    if (FMixerLineIndex < 0 || FMixerLineIndex >= ComboBox_Informations->count()) {
        ComboBox_Informations->addItem(QString());
        FMixerLineIndex = ComboBox_Informations->count() - 1;
        FMixerLineShown.reset();
    }
    // A line that reads as before is not written again: each write repaints
    // the box. The line last written is kept here: reading the box's item
    // back goes through its model on every pass.
    if (!FMixerLineShown || *FMixerLineShown != line) {
        if (ComboBox_Informations->itemText(FMixerLineIndex) != line)
            ComboBox_Informations->setItemText(FMixerLineIndex, line);
        FMixerLineShown = line;
    }
    if (FChosenInfoLine < ComboBox_Informations->count() && ComboBox_Informations->currentIndex() != FChosenInfoLine)
        ComboBox_Informations->setCurrentIndex(FChosenInfoLine);
}

// ---------------------------------------------------------------------------
// Volume and speed
// ---------------------------------------------------------------------------

void TMainWindowStatusArea::UpdatePlaybackVolumeDisplay() {
    if (!GlobalMediaManager) return;
    const int volume = GlobalMediaManager->Volume();
    // The tag is read again only after it was set (a reset forces the
    // rewrite) or the volume moved.
    if (!FVolumeTagChanged && volume == FVolumeShown) return;
    const QVariant tag = Label_PlaybackVolume->property("Tag");
    FVolumeTagChanged = false;
    FVolumeShown = volume;
    if (tag.isValid() && tag.toInt() == volume) return;
    Label_PlaybackVolume->setProperty("Tag", volume);
    FVolumeTagChanged = false;
    const QString hint = QStringLiteral("Playback Volume: %1%\r\nUse [").arg(volume) +
                         FTransport->Action_PlaybackVolumeUP->shortcut().toString(QKeySequence::NativeText) +
                         QStringLiteral("] and [") +
                         FTransport->Action_PlaybackVolumeDOWN->shortcut().toString(QKeySequence::NativeText) +
                         QStringLiteral("] keys to change");
    Label_PlaybackVolume->setToolTip(hint);
    SchiebeRegler_PlaybackVolume->setToolTip(hint);
    Label_PlaybackVolume->setText(QStringLiteral("Volume: %1%").arg(volume));
    SchiebeRegler_PlaybackVolume->UpdateValue(volume);
}

void TMainWindowStatusArea::UpdatePlaybackSpeedDisplay() {
    TGlobalMediaManager* transport = GlobalMediaManager;
    if (!transport) return;
    const int min = int(std::nearbyint(transport->Playbackrate_Min() * 1000));
    const int max = int(std::nearbyint(transport->Playbackrate_Max() * 1000));
    if (SchiebeRegler_Speed->MinValue() != min) SchiebeRegler_Speed->SetMinValue(min);
    if (SchiebeRegler_Speed->MaxValue() != max) SchiebeRegler_Speed->SetMaxValue(max);

    if (transport->NextStartPlaybackTime() != 0) {
        FScheduledShown = true;
        const int64_t remaining = (transport->NextStartPlaybackTime() - transport->Clock().TickCountMS()) / 100 * 100;
        Label_Playback->setText(QStringLiteral("Playback [") + StatusName(transport->NextStartPlaybackTime_Mode()) +
                                QStringLiteral(" in ") + transport->MSToTimeStr(remaining, true, false) +
                                QStringLiteral("ms]"));
    } else if (FScheduledShown) {
        FScheduledShown = false;
        Label_Playback->setText(QStringLiteral("Playback"));
    }

    const double rate = transport->PlaybackRate();
    const int value = int(std::nearbyint(rate * 1000));
    if (!FSpeedTagChanged && value == FSpeedShown && value == SchiebeRegler_Speed->Value()) return;
    const QVariant tag = Label_Speed->property("Tag");
    FSpeedTagChanged = false;
    FSpeedShown = value;
    if (!tag.isValid() || tag.toInt() != value || value != SchiebeRegler_Speed->Value()) {
        Label_Speed->setProperty("Tag", value);
        FSpeedTagChanged = false;
        SchiebeRegler_Speed->UpdateValue(value);
        const QString text = QStringLiteral("Speed: ") + RateText(rate);
        Label_Speed->setText(text);
        SchiebeRegler_Speed->setToolTip(text);
        Label_Speed->setToolTip(text + QStringLiteral("\r\nDouble-click to reset to 1"));
    }
}

void TMainWindowStatusArea::IdleRefresh() {
    FSystemVolume->Refresh();
    ShowTempHint();
    Update_InfoSections();
    // The locator and area texts and the volume and speed displays are
    // written by the window's status pass.
}

// ---------------------------------------------------------------------------
// Typed positions
// ---------------------------------------------------------------------------

void TMainWindowStatusArea::AreaTextEntered(bool Start, const QString& Text, bool KeepLength) {
    TMehrSpurControl* control = ActiveControl();
    if (!control || !GlobalMediaManager) return;
    int64_t position = 0;
    if (!TypedPosition(Text, position)) return;
    const int64_t length = control->AreaStop() - control->AreaStart();
    if (Start) {
        control->SetAreaStart(position);
        if (KeepLength) control->SetAreaStop(position + length);
    } else {
        control->SetAreaStop(position);
        if (KeepLength) control->SetAreaStart(position - length);
    }
}

void TMainWindowStatusArea::LocatorTextEntered(const QString& Text) {
    if (!ActiveControl() || !GlobalMediaManager) return;
    int64_t position = 0;
    if (!TypedPosition(Text, position)) return;
    if (GlobalMediaManager->Status() == msPlaying) FTransport->Global_PausePlaying(nullptr);
    GlobalMediaManager->SetPlayPosition(position);
}
