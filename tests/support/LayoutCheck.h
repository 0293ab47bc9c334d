#pragma once
// A window's layout as an operator would judge it: every visible control of a container inside the given
// area, none overlapping another, and no text clipped (buttons, labels, check and option boxes, combo box
// entries, tabs).
#include <QRect>
#include <QStringList>

class QWidget;

namespace testsupport {

// What else a check takes into account.
struct LayoutRules {
    // Hidden controls are checked too, as they would stand when shown (an alarm that appears later).
    bool hiddenToo = false;
    // Pixels a label's text must leave free inside its contents (a margin for the widest readings).
    int labelReserve = 0;
};

// The faults found among container's visible direct children (all of them with rules.hiddenToo); empty
// when the layout is sane.
QStringList layoutFaults(QWidget* container, QRect area, const LayoutRules& rules = {});

// The area of a group box below its title.
QRect belowTitle(QWidget* groupBox);

// The text a widget draws when it paints, as its paint engine receives it (runs of text joined in order from
// left to right), with the left and right edge of all of it in the widget's coordinates.
struct DrawnText {
    QString text;
    double left = 0, right = 0;
};
DrawnText drawnText(QWidget* widget);

// Every visible label with text under root, judged by what it draws: a label whose text does not fit shows
// that it was cut (the start of its text and an ellipsis, all of it inside the label), and one whose text fits
// inside its border and padding draws it whole. Text boxes (QLineEdit) are judged the same way, their text held
// inside the room within their frame and padding, where the box clips it; a box the operator edits scrolls to
// its cursor and is not for this check. The faults found; empty when every label and box reads true.
QStringList cutsWithoutMark(QWidget* root);

} // namespace testsupport
