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
#include <QObject>

class QLabel;

namespace platform {

class CutMark : public QObject {
    Q_OBJECT
public:
    explicit CutMark(QObject* parent = nullptr);

    // Marks the label's cuts from now on, as long as this object lives.
    void watch(QLabel* label);

    // True when the label shows a single-line plain text that is wider than the room inside its border and
    // padding (and margin): the text a watched label then draws is shownText().
    static bool cut(const QLabel& label);
    // What a watched label draws: its text, or the start of it with an ellipsis when it is cut.
    static QString shownText(const QLabel& label);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace platform
