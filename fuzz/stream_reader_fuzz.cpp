// Fuzz target: the binary stream and its line readers on arbitrary files.
// The file itself chooses the sequence of typed reads. The same reads run on
// an unbuffered and a buffered stream over copies of the file; both must
// answer the same values at the same positions.

#include "FuzzInputFile.h"
#include "project/Datei_Stream.h"

#include <cstdlib>
#include <cstring>

namespace {

// Aborting makes the fuzzer keep the input as a crash.
void Same(bool Equal) {
    if (!Equal) std::abort();
}

}  // namespace

// Each step takes one byte from both streams and uses its remainder by 15 to choose the read: 0 to
// 13 are typed reads, 14 is a jump, so byte 29 jumps. Every read must be made on both streams, or
// they fall out of step.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TQMXStringFileStream s(StoreFuzzInput(Data, Size, QStringLiteral("stream.bin")), fmOpenRead);
    TQMXStringFileStream b(StoreFuzzInput(Data, Size, QStringLiteral("stream_buffered.bin")), fmOpenRead, true);
    if (!s.IsOpen() || !b.IsOpen()) return 0;
    const int64_t size = s.Size();
    // The step limit is what ends the loop for certain, as a jump may go backwards and repeat the
    // same reads for ever.
    for (int step = 0; step < 4096 && s.Position() < size; ++step) {
        const uint8_t op = s.ReadByte();
        Same(b.ReadByte() == op);
        switch (op % 15) {
            case 0:
                Same(s.ReadShortInt() == b.ReadShortInt());
                break;
            case 1:
                Same(s.ReadSmallInt() == b.ReadSmallInt());
                break;
            case 2:
                Same(s.ReadWord() == b.ReadWord());
                break;
            case 3:
                Same(s.ReadInteger() == b.ReadInteger());
                break;
            case 4:
                Same(s.ReadInt64() == b.ReadInt64());
                break;
            case 5: {
                const double x = s.ReadFloat(), y = b.ReadFloat();
                // Compared by bytes, because a NaN taken from the file would not equal itself.
                Same(std::memcmp(&x, &y, sizeof x) == 0);
                break;
            }
            case 6:
                Same(s.ReadBoolean() == b.ReadBoolean());
                break;
            case 7: {
                const QString v = s.ReadString();
                // Each QString unit takes two bytes, so a file of 10 bytes can give at most 5.
                if (v.size() * 2 > size) std::abort();  // a string can never outgrow its file
                Same(b.ReadString() == v);
                break;
            }
            case 8: {
                QByteArray v, w;
                s.ReadByteArray(v);
                b.ReadByteArray(w);
                if (v.size() > size) std::abort();
                Same(v == w);
                break;
            }
            case 9:
                Same(s.ReadIndexString(QStringLiteral("ZEL")) == b.ReadIndexString(QStringLiteral("ZEL")));
                break;
            case 10: {
                // The length limit comes from the file too, so small, zero and very large limits
                // all occur.
                const uint16_t limit = s.ReadWord();
                Same(b.ReadWord() == limit);
                Same(s.ReadLine(limit) == b.ReadLine(limit));
                break;
            }
            case 11: {
                const uint16_t limit = s.ReadWord();
                Same(b.ReadWord() == limit);
                Same(s.ReadLineW(limit) == b.ReadLineW(limit));
                break;
            }
            case 12:
                Same(s.ReadLine() == b.ReadLine());
                Same(s.ReadLineW() == b.ReadLineW());
                break;
            case 13:
                // The view form on the buffered stream must give the same text as the plain form
                // on the other.
                Same(s.ReadLineW() == b.ReadLineWView());
                break;
            default: {
                // The target lies between 0 and the size, both included: with size 10, a word of
                // 25 gives 25 % 11 = 3. Landing on the size itself ends the loop.
                const int64_t to = int64_t(s.ReadWord()) % (size + 1);
                // The value is dropped, but the read keeps both streams' error states comparable
                // when the word is cut off by the end of the file.
                b.ReadWord();
                s.SetPosition(to);
                b.SetPosition(to);
                break;
            }
        }
        Same(s.Position() == b.Position());
        Same(s.ReadError() == b.ReadError());
        // A read at the end may leave the position beyond the file, but by no more than 8 bytes.
        if (s.Position() > size + 8 || s.Position() < 0) std::abort();
    }
    return 0;
}
