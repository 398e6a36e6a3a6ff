#include "renderer_foundation/QMX_AudioChannelMixerFactors.h"

#include "foundation/QMX_ValueFormatting.h"

QString TQMX_AudioChannelMixerFactors::AsString() const {
    QString s = QStringLiteral("10;10;");
    s.reserve(2048);
    for (const auto& row : Factor)
        for (float f : row) s += FloatToStoredText(double(f)) + QLatin1Char(';');
    return s;
}

namespace {

// Takes the text before the next ";" and removes it with the ";"; without a
// ";" the whole rest is taken and stays, so later fields repeat it.
QString NextField(QString& Text) {
    const int p = Text.indexOf(QLatin1Char(';'));
    if (p < 0) return Text;
    QString field = Text.left(p);
    Text.remove(0, p + 1);
    return field;
}

int HeaderIndex(const QString& Field) {
    bool ok = false;
    const int v = Field.trimmed().toInt(&ok, 10);
    if (!ok) return 0;
    return v > 10 ? 10 : v;
}

}  // namespace

bool TQMX_AudioChannelMixerFactors::FromString(const QString& aString) {
    QString text = aString;
    const int lastRow = HeaderIndex(NextField(text));
    const int lastColumn = HeaderIndex(NextField(text));
    if (lastRow <= 0 || lastColumn <= 0 || text.isEmpty()) return false;
    for (int r = 0; r <= lastRow; ++r)
        for (int c = 0; c <= lastColumn; ++c) {
            double v = 0;
            if (!StoredTextToFloat(NextField(text), v, false)) v = 0;
            Factor[r][c] = float(v);
        }
    return true;
}
