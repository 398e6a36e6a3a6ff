#pragma once
// Text taken from an XML file through a tag list: the elements named by the
// list's tag paths, one a line, each enclosed in tags named after its path,
// with RFC 822 dates of "Date" elements as local date-time text.

#include <QDateTime>
#include <QDomNode>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// One tag path: its element names in order (first = outermost).
class TTagListElement : public QStringList {
public:
    // The path as written, without "@" and its options.
    QString FTagStr;
    // The option text begins with "CDATA": only elements whose first child
    // is a CDATA section are taken.
    bool CData = false;

    // The path matches the end of the node's chain of ancestors; Level is
    // the node's depth below the document element (its children: 0).
    bool TagsMatchToNode(const QDomNode& InputXMLNode, int Level) const;
};

// One entry per tag-list line; an empty line has no element.
class TTagList {
public:
    explicit TTagList(const QString& Text);
    int Count() const { return int(FLines.size()); }
    const QString& Line(int Index) const { return FLines[size_t(Index)]; }
    // Null when Index is out of range or the line is empty.
    const TTagListElement* GetElement(int Index) const;

private:
    std::vector<QString> FLines;
    std::vector<std::unique_ptr<TTagListElement>> FElements;
};

// The texts of the file's elements named by the tag list, every line ending
// with CR LF; the whole document's XML when the list names no path. Empty
// when the file does not exist or cannot be read (logged with the source
// "ZEL XML-parser"). No DTD or external entity is read. Any thread.
QString GetXMLTextByTagList(const QString& FileName, const QString& TagListText);

// The local date-time of an RFC 822 date ("Tue, 15 Dec 2026 22:36:09 +0100");
// false when the text is not one.
bool RFC822DateToDateTime(const QString& Text, QDateTime& DateTime);
