#pragma once
// The "Filters and codecs" page of the global settings: the media filters the
// streaming-media manager found, the filters not to use, and the default
// source filter and audio and video decoders. A double-click on a filter name
// lists that filter's properties (read only).
//
// What it shows and changes goes through TMediaSourcesServices; unset, the
// page stays empty. Main thread only.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <utility>
#include <vector>

class QComboBox;
class QDialog;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QWidget;

// The indexes of the lines (one name each, separated by one character) that
// the text selection [SelStart, SelEnd) touches: a line is touched when it
// begins before the selection's end and ends after its start.
std::vector<int> LinesTouchedBySelection(const QStringList& Lines, int SelStart, int SelEnd);

class TGlobalSettingsPage_Filters : public QWidget {
public:
    explicit TGlobalSettingsPage_Filters(QWidget* Parent = nullptr);

    QPlainTextEdit* Memo_AvailableFilters = nullptr;
    QPlainTextEdit* Memo_UnusedFilters = nullptr;
    QPlainTextEdit* Memo_AvailableSourceFilters = nullptr;
    QPushButton* Button_AddSelectedFiltersToUnusedFilters = nullptr;        // "->"
    QPushButton* Button_AddSelectedSourceFiltersToUnusedFilters = nullptr;  // "^"
    QPushButton* Button_Refresh_FilterList = nullptr;
    QComboBox* ComboBox_Default_Sourcefilter = nullptr;
    QComboBox* ComboBox_Default_AudioCodec = nullptr;
    QComboBox* ComboBox_Default_VideoCodec = nullptr;

    // Set by every edit of the unused list; cleared once it was stored.
    bool UnusedFiltersChanged = false;

    // Store: hands the unused list to the manager and lets it rebuild its
    // filter lists first. Closing (the dialog is left with OK): nothing is
    // refilled afterwards.
    void FiltersToDialog(bool Store, bool Closing = false);
    // The dialog's apply step: stores an edited unused list.
    void ApplyUnusedFilters(bool Closing);

    void Button_AddSelectedFiltersToUnusedFiltersClick(QPlainTextEdit* Source);
    void Button_Refresh_FilterListClick();
    // Lists the properties of the filter named on the memo's caret line;
    // nothing when that line names no filter.
    void TryOpenFilterConfigDLG(QPlainTextEdit* Memo);

    // The last property list shown (null once it was closed).
    QDialog* FilterPropertiesDialog() const { return FPropertiesDialog; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void DefaultFilterChosen(QComboBox* Box);
    void ShowFilterProperties(const QString& FilterName);

    bool FFilling = false;
    QPointer<QDialog> FPropertiesDialog;
};
