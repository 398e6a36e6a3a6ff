// Column layouts of list headers in files of their own: round trip, a
// missing file, a foreign file restoring the default columns, and a write
// that cannot be made.
#include "foundation/forms/QMX_TreeHeaderLayout.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

std::unique_ptr<QTreeWidget> threeColumns() {
    auto tree = std::make_unique<QTreeWidget>();
    tree->setHeaderLabels({QStringLiteral("Command"), QStringLiteral("Input"), QStringLiteral("Description")});
    return tree;
}

TEST(TreeHeaderLayout, RoundTripsAndFallsBackToTheDefaultColumns) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Configuration/List_Header.cfg"));
    QString error;

    // Nothing stored yet: the header stays as made.
    auto first = threeColumns();
    EXPECT_TRUE(LoadHeaderLayoutFile(first->header(), file, &error));
    EXPECT_EQ(first->header()->visualIndex(0), 0);

    first->header()->moveSection(2, 0);
    first->header()->resizeSection(1, 173);
    ASSERT_TRUE(SaveHeaderLayoutFile(first->header(), file, &error)) << error.toStdString();
    auto second = threeColumns();
    EXPECT_TRUE(LoadHeaderLayoutFile(second->header(), file, &error));
    EXPECT_EQ(second->header()->visualIndex(2), 0);
    EXPECT_EQ(second->header()->sectionSize(1), 173);

    // A foreign file: the default columns, and the reason.
    QFile junk(file);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a header");
    junk.close();
    auto third = threeColumns();
    const int defaultWidth = third->header()->sectionSize(1);
    error.clear();
    EXPECT_FALSE(LoadHeaderLayoutFile(third->header(), file, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(third->header()->count(), 3);
    EXPECT_EQ(third->header()->visualIndex(2), 2);
    EXPECT_EQ(third->header()->sectionSize(1), defaultWidth);
}

TEST(TreeHeaderLayout, AWriteThatCannotBeMadeSaysWhy) {
    QTemporaryDir dir;
    // The folder the file should go to is a file.
    QFile blocker(dir.filePath(QStringLiteral("Configuration")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto tree = threeColumns();
    QString error;
    EXPECT_FALSE(
        SaveHeaderLayoutFile(tree->header(), dir.filePath(QStringLiteral("Configuration/List_Header.cfg")), &error));
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
