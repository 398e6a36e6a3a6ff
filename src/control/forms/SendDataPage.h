#pragma once
// The "Data" page the TCP/IP server, the TCP/IP clients and the PJLink
// clients share: the "Send data" group (send edit, line ending, sent list)
// over the "Log" group in a vertical splitter, with the helpers for its log
// memo, its port edit and its stored settings.

#include <QLineEdit>
#include <QString>

#include <functional>

class QComboBox;
class QGroupBox;
class QListWidget;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class TCustomSimpleSocket;

// A line edit that reports double-clicks (send and port edits).
class TDoubleClickLineEdit final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    std::function<void()> OnDoubleClick;

protected:
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
};

// The page's widgets; the windows that show the page inherit them.
struct TSendDataPage {
    QWidget* DataPage = nullptr;
    QSplitter* DataSplitter = nullptr;
    QGroupBox* GroupBox_SendData = nullptr;
    TDoubleClickLineEdit* Edit_DataToSend = nullptr;
    QComboBox* ComboBox_AppendToSendData = nullptr;
    QListWidget* ListBox_DataToSend = nullptr;
    QGroupBox* GroupBox_Messages = nullptr;
    QPlainTextEdit* Memo_Log = nullptr;
};

// A new page; the line-ending box lists the send endings, "nothing" chosen.
TSendDataPage BuildSendDataPage();

// A log line into Memo: the time, "  Message: " and Message (newest second,
// under an empty first line; at most 100 earlier lines).
void AddSendDataLogMessage(QPlainTextEdit* Memo, const QString& Message);

// The port edit's text to Socket; a text that is no port number (1 to 65535)
// is refused with a line to Log and the port in use is shown again.
void ApplySendDataPort(QLineEdit* Edit, TCustomSimpleSocket& Socket, const std::function<void(const QString&)>& Log);

// The splitter's heights (a group never shown gets 150), the content page
// and the line ending from / to the settings section Section.
void LoadSendDataPageSettings(const QString& Section, QSplitter* Splitter, QTabWidget* Pages, QComboBox* Ending);
void SaveSendDataPageSettings(const QString& Section, QSplitter* Splitter, QTabWidget* Pages, QComboBox* Ending);
