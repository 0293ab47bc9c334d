#include "platform/CutMark.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolTip>

#include <algorithm>

namespace platform {

namespace {

const QChar Ellipsis(0x2026);

// Labels whose drawing this mark may take over: one line of plain text.
bool plainLine(const QLabel& l)
{
    if (l.wordWrap()) return false;
    // Selectable text is drawn by QLabel's text control.
    if (l.textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable))
        return false;
    if (!l.pixmap().isNull() || !l.picture().isNull() || l.movie()) return false;
    const QString text = l.text();
    if (text.isEmpty() || text.contains(QLatin1Char('\n'))) return false;
    if (l.textFormat() == Qt::RichText || (l.textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) return false;
    if (l.buddy() && text.contains(QLatin1Char('&'))) return false;   // drawn with its mnemonic underlined
    return true;
}

// The room inside the label's border and padding, less its margin on both sides.
int room(const QLabel& l) { return l.contentsRect().width() - 2 * l.margin(); }

// Where QLabel puts its text: the contents less the margin, and less the indent on the aligned sides (half
// an "x" when the label has a frame and no indent of its own).
QRect textRect(const QLabel& l, int align)
{
    QRect r = l.contentsRect().adjusted(l.margin(), l.margin(), -l.margin(), -l.margin());
    int indent = l.indent();
    if (indent < 0 && l.frameWidth() > 0) indent = l.fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - l.margin();
    if (indent > 0) {
        if (align & Qt::AlignLeft) r.setLeft(r.left() + indent);
        if (align & Qt::AlignRight) r.setRight(r.right() - indent);
        if (align & Qt::AlignTop) r.setTop(r.top() + indent);
        if (align & Qt::AlignBottom) r.setBottom(r.bottom() - indent);
    }
    return r;
}

// The label's frame (border, and background where the style draws it with the frame), as QFrame draws it.
void drawFrame(QPainter& p, const QLabel& l)
{
    QStyleOptionFrame opt;
    opt.initFrom(&l);
    opt.rect = l.frameRect();
    opt.frameShape = l.frameShape();
    switch (l.frameShape()) {
    case QFrame::Box:
    case QFrame::HLine:
    case QFrame::VLine:
    case QFrame::StyledPanel:
    case QFrame::Panel:
        opt.lineWidth = l.lineWidth();
        opt.midLineWidth = l.midLineWidth();
        break;
    default:
        opt.lineWidth = l.frameWidth();
        break;
    }
    if (l.frameShadow() == QFrame::Sunken) opt.state |= QStyle::State_Sunken;
    else if (l.frameShadow() == QFrame::Raised) opt.state |= QStyle::State_Raised;
    l.style()->drawControl(QStyle::CE_ShapedFrame, &opt, &p, &l);
}

// As much of text's start as fits in width, then an ellipsis; the ellipsis alone when not even one character
// fits with it, as it still tells that something is there.
QString marked(const QFontMetrics& fm, const QString& text, int width)
{
    const QString elided = fm.elidedText(text, Qt::ElideRight, std::max(width, 0));
    return elided.isEmpty() || elided == text ? QString(Ellipsis) : elided;
}

// Draws the marked text in r at its alignment. A widget too narrow for even the ellipsis inside its padding
// shows it over the padding, centred; one narrower than the ellipsis shows no text at all rather than a part
// of one.
void drawMarked(QPainter& p, const QWidget& w, QRect r, int align, const QString& shown, QPalette::ColorRole role)
{
    QStyleOption opt;
    opt.initFrom(&w);
    const int needs = w.fontMetrics().horizontalAdvance(shown);
    if (needs > r.width()) {
        if (needs > w.width()) return;
        r.setLeft(0);
        r.setRight(w.width() - 1);
        align = (align & Qt::AlignVertical_Mask) | Qt::AlignHCenter;
    }
    w.style()->drawItemText(&p, r, align | Qt::TextForceLeftToRight, opt.palette, w.isEnabled(), shown, role);
}

// A text box's panel as QLineEdit draws it.
QStyleOptionFrame panel(const QLineEdit& e)
{
    QStyleOptionFrame opt;
    opt.initFrom(&e);
    opt.rect = e.contentsRect();
    opt.lineWidth = e.hasFrame() ? e.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, &e) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    if (e.isReadOnly()) opt.state |= QStyle::State_ReadOnly;
    opt.features = QStyleOptionFrame::None;
    return opt;
}

// Where a text box puts its line: inside its frame, padding and text margins, less the 2 pixels QLineEdit
// keeps free on either side.
QRect lineRect(const QLineEdit& e)
{
    const QStyleOptionFrame opt = panel(e);
    const QRect r = e.style()->subElementRect(QStyle::SE_LineEditContents, &opt, &e).marginsRemoved(e.textMargins());
    return r.adjusted(2, 0, -2, 0);
}

// Boxes whose drawing this mark may take over: the text shown as typed, nothing beside it.
bool plainBox(const QLineEdit& e)
{
    return e.echoMode() == QLineEdit::Normal && e.actions().isEmpty() && !e.isClearButtonEnabled() &&
           !e.text().isEmpty() && e.inputMask().isEmpty();
}

// Set on a text box while the operator edits it.
const char* const EditingProperty = "cutMarkEditing";

} // namespace

CutMark::CutMark(QObject* parent) : QObject(parent) {}

void CutMark::watch(QLabel* label)
{
    if (!label) return;
    label->removeEventFilter(this);
    label->installEventFilter(this);
}

void CutMark::watch(QLineEdit* box)
{
    if (!box) return;
    box->removeEventFilter(this);
    box->installEventFilter(this);
}

bool CutMark::cut(const QLabel& label)
{
    return plainLine(label) && label.fontMetrics().horizontalAdvance(label.text()) > room(label);
}

QString CutMark::shownText(const QLabel& label)
{
    if (!cut(label)) return label.text();
    const int align = QStyle::visualAlignment(label.layoutDirection(), label.alignment());
    const int width = std::max(textRect(label, align).width(), 0);
    return marked(label.fontMetrics(), label.text(), width);
}

bool CutMark::editing(const QLineEdit& box)
{
    return box.hasFocus() && box.property(EditingProperty).toBool();
}

bool CutMark::cut(const QLineEdit& box)
{
    // QLineEdit keeps a pixel for the cursor after its text.
    return !editing(box) && plainBox(box) && box.fontMetrics().horizontalAdvance(box.text()) + 1 > lineRect(box).width();
}

QString CutMark::shownText(const QLineEdit& box)
{
    return cut(box) ? marked(box.fontMetrics(), box.text(), lineRect(box).width() - 1) : box.text();
}

void CutMark::trackEditing(QLineEdit& box, const QEvent& event)
{
    bool on = box.property(EditingProperty).toBool();
    switch (event.type()) {
    case QEvent::FocusIn:
        switch (static_cast<const QFocusEvent&>(event).reason()) {
        case Qt::MouseFocusReason:
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason: on = true; break;
        default: on = false; break;   // given by the window or the program, not taken by the operator
        }
        break;
    case QEvent::FocusOut: on = false; break;
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::InputMethod: on = on || box.hasFocus(); break;
    default: return;
    }
    if (on == box.property(EditingProperty).toBool()) return;
    box.setProperty(EditingProperty, on);
    box.update();
}

bool CutMark::eventFilter(QObject* watched, QEvent* event)
{
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (box) trackEditing(*box, *event);
    if (event->type() != QEvent::Paint && event->type() != QEvent::ToolTip) return false;
    auto* label = qobject_cast<QLabel*>(watched);
    if (!(label && cut(*label)) && !(box && cut(*box))) return false;
    auto* w = static_cast<QWidget*>(watched);

    if (event->type() == QEvent::ToolTip) {
        if (!w->toolTip().isEmpty()) return false;
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), label ? label->text() : box->text(), w);
        return true;
    }

    QPainter p(w);
    if (label) {
        // QLabel's own drawing of a plain text, with the marked text in place of the full one.
        drawFrame(p, *label);
        const int align = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
        drawMarked(p, *label, textRect(*label, align), align, shownText(*label), label->foregroundRole());
        return true;
    }
    // QLineEdit's panel, and the marked text where its line goes (centred in height unless aligned).
    const QStyleOptionFrame opt = panel(*box);
    box->style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opt, &p, box);
    int align = QStyle::visualAlignment(box->layoutDirection(), box->alignment());
    if (!(align & Qt::AlignVertical_Mask)) align |= Qt::AlignVCenter;
    drawMarked(p, *box, lineRect(*box), align, shownText(*box), QPalette::Text);
    return true;
}

} // namespace platform
