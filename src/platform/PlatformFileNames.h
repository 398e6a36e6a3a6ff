#pragma once
// File names as the kernel holds them: byte strings, usually but not always
// UTF-8. The program carries them as QString; these two turn one into the
// other without losing a byte.
//
// Valid UTF-8 decodes as usual. Each byte that is not part of valid UTF-8
// (0x80..0xFF) decodes to the private-use character U+F780 + (byte - 0x80),
// and encoding turns those characters back into the byte, so
// PlatformEncodeFileName(PlatformDecodeFileName(b)) == b for every b. Such a
// QString survives UTF-8 storage (the characters are ordinary code points).
// A name whose UTF-8 really contains U+F780..U+F7FF is the one case that does
// not survive a round trip.

#include <QByteArray>
#include <QString>

QString PlatformDecodeFileName(const QByteArray& Native);
QByteArray PlatformEncodeFileName(const QString& Name);
