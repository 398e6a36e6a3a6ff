#pragma once
// File fields (edit fields and combo boxes that hold a file name) whose
// double click shows their file in the explorer tool window, through the
// main window.

#include <QString>

class QLineEdit;
class QObject;

// The file Field (a QLineEdit or a QComboBox) names when it exists, links
// followed; empty otherwise.
QString ExistingFileOfField(const QObject* Field);

// Shows the file of Field in the explorer; false when it names none or no
// main window shows one.
bool ShowFieldFileInExplorer(const QObject* Field);

// A double click on Edit shows its file in the explorer.
void ShowFileInExplorerOnDoubleClick(QLineEdit* Edit);
