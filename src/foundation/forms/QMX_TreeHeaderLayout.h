#pragma once

#include <QString>

class QHeaderView;

// Column layouts of list headers kept in files of their own ("..._Header.cfg"
// in the configuration folder), in the header view's own state form.

// Restores the layout stored in FileName. A missing file leaves the header as
// it is and answers true; an unreadable or foreign file restores the default
// columns (the state the header had when it was made), sets Error and answers
// false.
bool LoadHeaderLayoutFile(QHeaderView* Header, const QString& FileName, QString* Error);

// Writes the header's layout to FileName (created or replaced whole: a failed
// write keeps the old file); false with Error set when it cannot be written.
bool SaveHeaderLayoutFile(const QHeaderView* Header, const QString& FileName, QString* Error);
