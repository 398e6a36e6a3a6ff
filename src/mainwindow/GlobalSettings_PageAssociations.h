#pragma once
// The "Associations" page of the global settings: the program's file-type
// table as a tree with check boxes. Checking a linkable type associates it
// with the program through the registry manager (desktop entry, MIME package
// and default application below the user's data and configuration folders);
// unchecking removes that association. A group whose members are partly
// linked shows the mixed state.
//
// Main thread only.

#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;

class TGlobalSettingsPage_Associations : public QWidget {
public:
    explicit TGlobalSettingsPage_Associations(QWidget* Parent = nullptr);

    // Columns "Description", "Ending", "Linked to", "Content"; each item
    // carries the index of its entry in FileTypeTable.
    QTreeWidget* VirtualStringTree_LinkedFileTypes = nullptr;

    // Set by every link or unlink the page made.
    bool FNeeds_Update_Associations = false;

    // Builds the tree from the file-type table and the associations found.
    void BuildTree();
    bool TreeBuilt() const { return FTreeBuilt; }
    // Applies a node's check state to its entry and, for a linkable type,
    // writes or removes its association.
    void LinkFileTypeNode(QTreeWidgetItem* Node);
    // LinkFileTypeNode for every node in tree order, or the selected ones.
    void LinkFileTypes(bool SelectedOnly);

    // The table entry of a node (-1: none).
    static int EntryIndex(const QTreeWidgetItem* Node);

private:
    void NodeChecked(QTreeWidgetItem* Node);
    void UpdateLinkTexts(QTreeWidgetItem* Node);

    bool FBuilding = false;
    bool FCheckedRekursion = false;
    bool FTreeBuilt = false;
};
