/*
 * Builds the widgets of a page for sending data and supplies the steps around it: logging, taking
 * over a port, loading and saving the layout. The functions keep no state of their own and work on
 * the widgets and the section passed in. Loading and saving share four key names, which have to
 * stay the same in both.
 */
#include "control/forms/SendDataPage.h"

#include "control/PJLink_Client.h"
#include "foundation/Global_IniFile.h"
#include "network/SimpleTCPSockets.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QTime>
#include <QVBoxLayout>

void TDoubleClickLineEdit::mouseDoubleClickEvent(QMouseEvent* Event) {
    // The base class goes first, so its word selection is done before the callback runs and cannot
    // disturb text the callback sets.
    QLineEdit::mouseDoubleClickEvent(Event);
    if (OnDoubleClick) OnDoubleClick();
}

// The layouts and the splitter make every other widget a descendant of DataPage, which itself has
// no parent; whoever places DataPage thereby takes over the whole page.
TSendDataPage BuildSendDataPage() {
    TSendDataPage P;
    P.DataPage = new QWidget;
    auto* dataLayout = new QVBoxLayout(P.DataPage);
    P.DataSplitter = new QSplitter(Qt::Vertical);
    dataLayout->addWidget(P.DataSplitter);
    P.GroupBox_SendData = new QGroupBox(QStringLiteral("Send data"));
    auto* sendLayout = new QVBoxLayout(P.GroupBox_SendData);
    auto* sendRow = new QHBoxLayout;
    P.Edit_DataToSend = new TDoubleClickLineEdit;
    P.Edit_DataToSend->setObjectName(QStringLiteral("Edit_DataToSend"));
    P.ComboBox_AppendToSendData = new QComboBox;
    P.ComboBox_AppendToSendData->setObjectName(QStringLiteral("ComboBox_AppendToSendData"));
    // Entries keep the order of SendDataLineEndings, so an index in the box is also an index in
    // that table; the settings store this index.
    for (const TPJLinkLineEnding& e : SendDataLineEndings)
        P.ComboBox_AppendToSendData->addItem(QString::fromLatin1(e.Caption));
    sendRow->addWidget(P.Edit_DataToSend, 1);
    sendRow->addWidget(new QLabel(QStringLiteral("append:")));
    sendRow->addWidget(P.ComboBox_AppendToSendData);
    sendLayout->addLayout(sendRow);
    P.ListBox_DataToSend = new QListWidget;
    P.ListBox_DataToSend->setObjectName(QStringLiteral("ListBox_DataToSend"));
    sendLayout->addWidget(P.ListBox_DataToSend);
    P.DataSplitter->addWidget(P.GroupBox_SendData);
    P.GroupBox_Messages = new QGroupBox(QStringLiteral("Log"));
    auto* logLayout = new QVBoxLayout(P.GroupBox_Messages);
    P.Memo_Log = new QPlainTextEdit;
    P.Memo_Log->setObjectName(QStringLiteral("Memo_Log"));
    P.Memo_Log->setReadOnly(true);
    P.Memo_Log->setLineWrapMode(QPlainTextEdit::NoWrap);
    logLayout->addWidget(P.Memo_Log);
    P.DataSplitter->addWidget(P.GroupBox_Messages);
    return P;
}

void AddSendDataLogMessage(QPlainTextEdit* Memo, const QString& Message) {
    QStringList Lines = Memo->toPlainText().split(QLatin1Char('\n'));
    while (Lines.size() > 100) Lines.removeLast();
    if (Lines.isEmpty()) Lines << QString();
    Lines[0] = QLocale().toString(QTime::currentTime(), QLocale::LongFormat) + QStringLiteral("  Message: ") + Message;
    Lines.prepend(QString());
    Memo->setPlainText(Lines.join(QLatin1Char('\n')));
}

void ApplySendDataPort(QLineEdit* Edit, TCustomSimpleSocket& Socket, const std::function<void(const QString&)>& Log) {
    const QString Text = Edit->text().trimmed();
    bool ok = false;
    const int P = Text.toInt(&ok);
    // Empty text, "abc", "0" and "70000" all end here: the socket keeps its port and the edit
    // shows that port again. Past this check the cast to 16 bits loses nothing.
    if (!ok || P < 1 || P > 65535) {
        Log(QStringLiteral("Port \"") + Text + QStringLiteral("\" is no port number (1 to 65535): port stays ") +
            QString::number(Socket.Port()));
        Edit->setText(QString::number(Socket.Port()));
        return;
    }
    Socket.SetPort(quint16(P));
}

void LoadSendDataPageSettings(const QString& Section, QSplitter* Splitter, QTabWidget* Pages, QComboBox* Ending) {
    // A group never shown has no height yet: both get a usable one.
    const QList<int> sizes = Splitter->sizes();
    // The current size is the default for a missing key. A stored 0, as saved from a page never
    // shown, becomes 150 below.
    const int sendHeight = GlobalIni_ReadInteger(Section, QStringLiteral("Height_SendData"), sizes.value(0));
    const int logHeight = GlobalIni_ReadInteger(Section, QStringLiteral("Height_Messages"), sizes.value(1));
    Splitter->setSizes({sendHeight > 0 ? sendHeight : 150, logHeight > 0 ? logHeight : 150});
    const int Page = GlobalIni_ReadInteger(Section, QStringLiteral("PageControl_Content_PageNr"), 0);
    // A stored page or line ending that no longer exists falls back to the first: with three
    // pages, 5 gives 0.
    Pages->setCurrentIndex(Page >= 0 && Page < Pages->count() ? Page : 0);
    // Keeps handlers connected to the box from taking the loaded index for a choice by the user.
    const QSignalBlocker Block(Ending);
    const int Index = GlobalIni_ReadInteger(Section, QStringLiteral("Index_AddChar"), 0);
    Ending->setCurrentIndex(Index >= 0 && Index < Ending->count() ? Index : 0);
}

void SaveSendDataPageSettings(const QString& Section, QSplitter* Splitter, QTabWidget* Pages, QComboBox* Ending) {
    const QList<int> sizes = Splitter->sizes();
    GlobalIni_WriteInteger(Section, QStringLiteral("Height_SendData"), sizes.value(0));
    GlobalIni_WriteInteger(Section, QStringLiteral("Height_Messages"), sizes.value(1));
    GlobalIni_WriteInteger(Section, QStringLiteral("PageControl_Content_PageNr"), Pages->currentIndex());
    GlobalIni_WriteInteger(Section, QStringLiteral("Index_AddChar"), Ending->currentIndex());
}
