#pragma once
// The about window of the main window's Help menu: the program's name and
// version. Main thread only.

#include <QDialog>
#include <QString>

class QLabel;

// The program version shown to the user.
QString ApplicationVersionText();

class TAboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit TAboutDialog(QWidget* Parent = nullptr);

    // The text shown: program name and version.
    QString InfoText() const;

    QLabel* Label_Info = nullptr;
};
