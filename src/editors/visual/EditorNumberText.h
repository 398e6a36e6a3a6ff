#pragma once
// Number texts of the command editors' value edits: "." is the decimal
// separator; a text that is no number raises EEditorNumberText, so a
// handler keeps the value it had and says why.

#include <QString>

#include <stdexcept>

class EEditorNumberText : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text as a finite number; raises for anything else.
float EditorNumberTextToFloat(const QString& Text);
// The text as a whole number; raises for anything else.
int EditorNumberTextToInt(const QString& Text);
// Runs Store; a text that is no number is logged (Source names the dialog)
// and leaves everything as it was. True when Store ran through.
template <class F>
bool EditorStoreNumbers(const QString& Source, F&& Store);
void EditorLogNumberTextError(const QString& Source, const EEditorNumberText& Error);

template <class F>
bool EditorStoreNumbers(const QString& Source, F&& Store) {
    try {
        Store();
        return true;
    } catch (const EEditorNumberText& Error) {
        EditorLogNumberTextError(Source, Error);
        return false;
    }
}
