#pragma once
// A label narrower than its text shows that the text was cut. QLabel draws a text that does not fit at its
// alignment and lets the edges clip it, so a right-aligned 146.8 in a narrow reading shows "6.8": a shorter
// number with nothing to tell it apart. A watched label that is too narrow draws instead as much of its
// text's start as fits followed by an ellipsis ("14…"), and shows the full text as its tool tip (unless it
// has a tool tip of its own). Only the drawing changes: text() stays the full text, and a label whose text
// fits draws exactly as before.
//
// Single-line plain text only: pictures, rich text, wrapped or multi-line text and mnemonics are left to
// QLabel.
//
// A text box (QLineEdit) scrolls its text to the cursor, so one narrower than its number shows the number's
// end: "0.0" reads ".0", "-17.8" reads "17.8". A watched box that is too narrow draws its frame and the start
// of its text with an ellipsis in the same way, with the full text as tool tip, unless the operator edits it:
// from when the box takes the focus by a click, Tab or shortcut, or takes a key or click while it has the
// focus, until the focus leaves, it is a plain QLineEdit and scrolls to its cursor. The focus a window gives
// its first box when it is activated is not editing. Only boxes that show their text as typed (normal echo
// mode, no input mask) and have no actions or clear button beside it.
#include <QObject>

class QLabel;
class QLineEdit;

namespace platform {

class CutMark : public QObject {
    Q_OBJECT
public:
    explicit CutMark(QObject* parent = nullptr);

    // Marks the label's cuts from now on, as long as this object lives.
    void watch(QLabel* label);
    // Marks the box's cuts while it does not have the focus, as long as this object lives.
    void watch(QLineEdit* box);

    // True when the label shows a single-line plain text that is wider than the room inside its border and
    // padding (and margin): the text a watched label then draws is shownText().
    static bool cut(const QLabel& label);
    // What a watched label draws: its text, or the start of it with an ellipsis when it is cut.
    static QString shownText(const QLabel& label);
    // The same for a text box: true when the operator does not edit it and its text is wider than the room
    // inside its frame, padding and text margins.
    static bool cut(const QLineEdit& box);
    static QString shownText(const QLineEdit& box);
    // True while the operator edits a watched box.
    static bool editing(const QLineEdit& box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static void trackEditing(QLineEdit& box, const QEvent& event);
};

} // namespace platform
