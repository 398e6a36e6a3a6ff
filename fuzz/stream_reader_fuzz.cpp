// Fuzz target: the binary stream and its line readers on arbitrary files.
// The file itself chooses the sequence of typed reads.

#include "FuzzInputFile.h"
#include "project/Datei_Stream.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const QString path = StoreFuzzInput(Data, Size, QStringLiteral("stream.bin"));
    TQMXStringFileStream s(path, fmOpenRead);
    if (!s.IsOpen()) return 0;
    const int64_t size = s.Size();
    for (int step = 0; step < 4096 && s.Position() < size; ++step) {
        switch (s.ReadByte() % 14) {
            case 0:
                s.ReadShortInt();
                break;
            case 1:
                s.ReadSmallInt();
                break;
            case 2:
                s.ReadWord();
                break;
            case 3:
                s.ReadInteger();
                break;
            case 4:
                s.ReadInt64();
                break;
            case 5:
                s.ReadFloat();
                break;
            case 6:
                s.ReadBoolean();
                break;
            case 7: {
                const QString v = s.ReadString();
                if (v.size() * 2 > size) std::abort();  // a string can never outgrow its file
                break;
            }
            case 8: {
                QByteArray v;
                s.ReadByteArray(v);
                if (v.size() > size) std::abort();
                break;
            }
            case 9:
                s.ReadIndexString(QStringLiteral("ZEL"));
                break;
            case 10:
                s.ReadLine(s.ReadWord());
                break;
            case 11:
                s.ReadLineW(s.ReadWord());
                break;
            case 12:
                s.ReadLine();
                s.ReadLineW();
                break;
            default:
                s.SetPosition(int64_t(s.ReadWord()) % (size + 1));
                break;
        }
        if (s.Position() > size + 8 || s.Position() < 0) std::abort();
    }
    return 0;
}
