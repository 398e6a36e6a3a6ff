#pragma once
// Captures what reaches the program's global log entry (header only: only
// tests that link the foundation include it).

#include "foundation/Global_Log.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <mutex>
#include <vector>

namespace zeltest {

struct LoggedLine {
    QString Text;
    bool AddToLog = false;
    QString Source;
    bool Redraw = false;
};

// While an object exists, every call of the global log entry (from any
// thread) is recorded; the entry in place before comes back afterwards.
// The record starts empty.
class LogCapture {
public:
    LogCapture() {
        Clear();
        m_previous = GetGlobalLogCallback();
        SetGlobalLogCallback(&Record);
    }
    ~LogCapture() { SetGlobalLogCallback(m_previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    static void Clear() {
        std::lock_guard<std::mutex> guard(Lock());
        Store().clear();
    }
    static std::vector<LoggedLine> Lines() {
        std::lock_guard<std::mutex> guard(Lock());
        return Store();
    }
    // The texts, in order; with OnlyAddToLog those marked for the log file.
    static QStringList Texts(bool OnlyAddToLog = false) {
        QStringList texts;
        for (const LoggedLine& line : Lines())
            if (!OnlyAddToLog || line.AddToLog) texts << line.Text;
        return texts;
    }
    // "Source|Text" of every line.
    static QStringList SourceAndTexts() {
        QStringList texts;
        for (const LoggedLine& line : Lines()) texts << line.Source + u'|' + line.Text;
        return texts;
    }
    static bool Contains(const QString& Text) { return Texts().contains(Text); }
    // Lines whose text contains Part.
    static int CountContaining(const QString& Part) {
        const QStringList texts = Texts();
        return int(std::count_if(texts.begin(), texts.end(), [&](const QString& t) { return t.contains(Part); }));
    }

    // The recording entry itself, for tests that install it by hand.
    static void Record(const QString& Text, bool AddToLog, const QString& Source, bool Redraw) {
        std::lock_guard<std::mutex> guard(Lock());
        Store().push_back({Text, AddToLog, Source, Redraw});
    }

private:
    static std::mutex& Lock() {
        static std::mutex lock;
        return lock;
    }
    static std::vector<LoggedLine>& Store() {
        static std::vector<LoggedLine> lines;
        return lines;
    }

    TGlobalLogCallback m_previous = nullptr;
};

}  // namespace zeltest
