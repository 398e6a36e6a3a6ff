// The text a text object shows: literal text, a text file in any of its
// encodings, an XML file's texts; a linked client reads no file; the loader
// stores the text when it loads the object.
#include "renderer_core/RendererCoreFixture.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"

#include "foundation/Global_DataFolders.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "scene/QMX_D3D_Image.h"
#include "scene/QMX_D3D_Image_Text.h"
#include "scene/QMX_Object_Drawer.h"
#include "services/InstanceLinkServices.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <utility>
#include <vector>

namespace {

class TextDataTest : public rendertest::RendererTest {
protected:
    // The file is closed when f goes out of scope, so the content is on disk before a test uses
    // the returned path. The check is an EXPECT because an ASSERT cannot be used in a function
    // that returns a value.
    QString Write(const QString& Name, const QByteArray& Content) {
        const QString path = FDir.filePath(Name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Content);
        return path;
    }
    // Starting from the empty values keeps everything but the layout and the text fields equal
    // between the cases, so a different result can be put down to the text source.
    static TQMX_D3D_ImageValues TextValues(const QString& Literal, const QString& Source, bool XML = false,
                                           const QString& Tags = QString()) {
        TQMX_D3D_ImageValues v = EmptyImageValues;
        v.LayoutType = mrvltText;
        v.SurfaceFont_Text = Literal;
        v.SurfaceFont_TextSourceFileNameURL = Source;
        v.SurfaceFont_XMLParserEnabled = XML;
        v.SurfaceFont_XMLTagList = Tags;
        return v;
    }
    // The renderer is marked as not initialized before the base class takes it down. The empty
    // service set then replaces callbacks that may hold references to locals of a finished test,
    // and the global preset path gets back its old value for the tests that follow.
    void TearDown() override {
        if (Renderer) Renderer->SetRendererInitialized(false);
        RendererTest::TearDown();
        SetInstanceLinkServices({});
        Path_Presets_Multihead = FPresetsBefore;
    }
    QTemporaryDir FDir;
    // This is read when the fixture is built, before a test body can change the global path.
    QString FPresetsBefore = Path_Presets_Multihead;
};

TEST_F(TextDataTest, TheSourceDecidesTheText) {
    // The literal is split before "e" because e is a hex digit and would otherwise be taken into
    // the escape \x9f.
    const QString utf8 = Write(QStringLiteral("utf8.txt"),
                               "Gr\xc3\xbc\xc3\x9f"
                               "e\nzwei\n");
    const QString bom = Write(QStringLiteral("bom.txt"),
                              "\xef\xbb\xbf"
                              "\xc3\xa4"
                              "\r\n");
    // The length of 8 is given because the text holds zero bytes, and without it the array would
    // end at the first of them. The bytes are the mark ff fe, then a, b and a line feed with two
    // bytes each.
    const QString utf16 = Write(QStringLiteral("utf16.txt"), QByteArray("\xff\xfe"
                                                                        "a\0b\0\n\0",
                                                                        8));
    // The byte fc cannot occur in UTF-8, so this file must be read as an 8-bit code page. The last
    // byte, 80, is expected as the euro sign, which Latin-1 would not give.
    const QString ansi = Write(QStringLiteral("ansi.txt"),
                               "Gr\xfc\xdf"
                               "e\x80");
    const QString empty = Write(QStringLiteral("empty.txt"), "");
    const QString feed = Write(QStringLiteral("feed.xml"),
                               "<rss><channel><item><title>Eins</title></item>"
                               "</channel></rss>");
    // Text from a file comes out with CR LF line ends, and a missing last one is added: the 8-bit
    // file has no line end, yet its text ends with one. A source that gives no text, be it empty,
    // missing, on the network or without an XML match, falls back to the literal, which gets no
    // line end.
    struct Case {
        const char* Name;
        TQMX_D3D_ImageValues Values;
        QString Expected;
    } cases[] = {
        {"literal", TextValues(QStringLiteral("lit"), QString()), QStringLiteral("lit")},
        {"UTF-8 file", TextValues(QStringLiteral("lit"), utf8), QString::fromUtf8("Grüße\r\nzwei\r\n")},
        {"UTF-8 with BOM", TextValues(QStringLiteral("lit"), bom), QString::fromUtf8("ä\r\n")},
        {"UTF-16 with BOM", TextValues(QStringLiteral("lit"), utf16), QStringLiteral("ab\r\n")},
        {"8-bit code page", TextValues(QStringLiteral("lit"), ansi), QString::fromUtf8("Grüße€\r\n")},
        {"empty file", TextValues(QStringLiteral("lit"), empty), QStringLiteral("lit")},
        {"missing file", TextValues(QStringLiteral("lit"), FDir.filePath(QStringLiteral("none.txt"))),
         QStringLiteral("lit")},
        {"network path", TextValues(QStringLiteral("lit"), QStringLiteral("//server/share/t.txt")),
         QStringLiteral("lit")},
        {"URL", TextValues(QStringLiteral("lit"), QStringLiteral("https://example.invalid/t.txt")),
         QStringLiteral("lit")},
        {"XML texts", TextValues(QStringLiteral("lit"), feed, true, QStringLiteral("item.title")),
         QStringLiteral("<item.title>Eins</item.title>\r\n")},
        {"XML finds nothing", TextValues(QStringLiteral("lit"), feed, true, QStringLiteral("item.link")),
         QStringLiteral("lit")},
        // With the XML reader off an XML file is a text file.
        {"XML file as text", TextValues(QStringLiteral("lit"), feed),
         QStringLiteral("<rss><channel><item><title>Eins</title></item></channel></rss>\r\n")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QMX_SurfaceFontText(c.Values, false), c.Expected) << c.Name;
        // A linked client shows the literal text.
        EXPECT_EQ(QMX_SurfaceFontText(c.Values, true), QStringLiteral("lit")) << c.Name;
    }
}

// Damaged text files give what can be read of them; a very large one gives
// its first part only, and the log names the file.
TEST_F(TextDataTest, DamagedAndHugeTextFilesGiveABoundedText) {
    QByteArray garbage(5000, '\0');
    // Since 37 is odd, any 256 bytes in a row hold every byte value once, zeros, line feeds and
    // broken UTF-8 sequences included. The series starts 11, 48, 85, 122, 159 and is the same in
    // every run.
    for (int i = 0; i < garbage.size(); ++i) garbage[i] = char((i * 37 + 11) % 256);
    // With one byte less than the bound, the first byte of the two-byte character is the last one
    // inside it and the second falls just outside.
    QByteArray huge(cSurfaceFontTextFileBound - 1, 'a');
    huge += "\xc3\xa4" + QByteArray(3 * cSurfaceFontTextFileBound, 'b');  // "ä" cut by the bound
    // MaxLength leaves room for line ends: garbage may at worst consist of line feeds that each
    // become two characters, hence twice its size, and the cut file may gain one CR LF, hence the
    // bound plus 2.
    struct Case {
        const char* Name;
        QByteArray Content;
        qsizetype MaxLength;
        QString Start;
    } cases[] = {
        {"UTF-16 cut at an odd byte",
         QByteArray("\xff\xfe"
                    "a\0b\0\n\0c",
                    9),
         10, QStringLiteral("ab\r\n")},
        {"garbage", garbage, 2 * garbage.size(), QString()},
        {"garbage behind a UTF-16 mark", QByteArray("\xfe\xff") + garbage, 2 * garbage.size(), QString()},
        {"larger than the bound", huge, cSurfaceFontTextFileBound + 2, QStringLiteral("aaaa")},
    };
    for (const Case& c : cases) {
        zeltest::LogCapture log;
        const QString file = Write(QStringLiteral("damaged.txt"), c.Content);
        const QString text = QMX_ReadSurfaceFontTextFile(file);
        EXPECT_LE(text.size(), c.MaxLength) << c.Name;
        // The garbage cases have an empty Start, which any text satisfies, so for them the length
        // is what counts.
        EXPECT_TRUE(text.startsWith(c.Start)) << c.Name;
        if (c.Content.size() > cSurfaceFontTextFileBound) {
            // The text must end with the last whole character and the added line end; neither half
            // of the cut character nor a replacement for it may stand in between.
            EXPECT_TRUE(text.endsWith(QStringLiteral("a\r\n"))) << "no half character: " << c.Name;
            EXPECT_TRUE(zeltest::LogCapture::Texts().join(u'\n').contains(QStringLiteral("Text file [") + file))
                << c.Name;
        }
    }
}

// The load's text step stores the text of the values taken (a whole load,
// which needs the GPU set, is in the scene objects' GPU tests).
TEST_F(TextDataTest, TheLoadStepStoresTheTextOfATextObject) {
    // The path is changed before the renderer is built, so that preset managers made with it look
    // into the temporary directory and not into the user's presets.
    Path_Presets_Multihead = FDir.path() + u'/';
    TQMX_RendererEnvironment env = Environment(false);
    env.CreatePresetManagers = true;
    // The device is reported as not ready, so the text step is tested without a GPU.
    env.Frame.DeviceReady = [] { return false; };
    Renderer = std::make_unique<TQMX_D3D_Renderer>(nullptr, env);
    // The drawer gets the addresses of both status records, so they are declared before it and
    // live longer than it does.
    TMirevo_CompleteObjectDeviceStatus objectStatus;
    TMirevo_CompleteSceneDeviceStatus sceneStatus;
    // The records start as zero bytes so the drawer does not read random values; the cast to void*
    // avoids a compiler warning for types that are not trivial.
    std::memset(static_cast<void*>(&objectStatus), 0, sizeof objectStatus);
    std::memset(static_cast<void*>(&sceneStatus), 0, sizeof sceneStatus);
    // The 4 given here comes back as the address in both callbacks below.
    auto drawer = std::make_unique<TQMX_Object_Drawer>(Renderer.get(), 4, &objectStatus, &sceneStatus);
    // The image belongs to the drawer, so this pointer ends with the reset of the drawer.
    TQMX_D3D_Image* image = drawer->ScreenImage();

    // A link server hands its clients the text read from the file, not a
    // literal one.
    std::vector<std::pair<int, QString>> pushed;
    std::vector<int> requested;
    TInstanceLinkServices link;
    link.SendSurfaceFontTextDataToClients = [&](int Address, const QString& Text) {
        pushed.emplace_back(Address, Text);
    };
    link.RequestSurfaceFontTextData = [&](int Address) { requested.push_back(Address); };
    SetInstanceLinkServices(link);
    const QString file = Write(QStringLiteral("t.txt"), "aus der Datei\n");
    image->SetAssigned_Values(TextValues(QStringLiteral("lit"), file));
    image->PrepareSurfaceFontText();
    EXPECT_EQ(image->GetSurfaceFont_TextData(), QStringLiteral("aus der Datei\r\n"));
    image->SetAssigned_Values(TextValues(QStringLiteral("only literal"), QString()));
    image->PrepareSurfaceFontText();
    // Two texts were prepared but one was sent: the file's text went to the clients and the
    // literal one did not.
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0], std::make_pair(4, QStringLiteral("aus der Datei\r\n")));
    // Not a client: nothing is asked.
    image->RequestSurfaceFontTextAsNETClient();
    // The service set has no NETClientIsEnabled callback yet, and that counts as not being a
    // client.
    EXPECT_TRUE(requested.empty());

    // On a linked client the same values show the literal text, and the
    // first draw asks the server for its text, once.
    link.NETClientIsEnabled = [] { return true; };
    // The set is handed over again after the change, so the test does not depend on whether the
    // first call kept a copy.
    SetInstanceLinkServices(link);
    // The literal differs from the texts used before, so a text left over from an earlier step
    // cannot pass. The file still exists and is named, yet it must not be read.
    image->SetAssigned_Values(TextValues(QStringLiteral("lit2"), file));
    image->PrepareSurfaceFontText();
    EXPECT_EQ(image->GetSurfaceFont_TextData(), QStringLiteral("lit2"));
    // The count is unchanged because a client does not send its text on.
    EXPECT_EQ(pushed.size(), 1u);
    image->RequestSurfaceFontTextAsNETClient();
    image->RequestSurfaceFontTextAsNETClient();
    // Two requests in a row lead to one question to the server.
    EXPECT_EQ(requested, std::vector<int>{4});
    // The drawer goes first, while the renderer it was built with and the status records are still
    // there.
    drawer.reset();
}

}  // namespace
