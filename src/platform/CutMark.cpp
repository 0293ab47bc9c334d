#include "platform/CutMark.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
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

} // namespace

CutMark::CutMark(QObject* parent) : QObject(parent) {}

void CutMark::watch(QLabel* label)
{
    if (!label) return;
    label->removeEventFilter(this);
    label->installEventFilter(this);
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
    const QString elided = label.fontMetrics().elidedText(label.text(), Qt::ElideRight, width);
    // Narrower than the ellipsis itself: the ellipsis alone still tells that something is there.
    return elided.isEmpty() || elided == label.text() ? QString(Ellipsis) : elided;
}

bool CutMark::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Paint && event->type() != QEvent::ToolTip) return false;
    auto* label = qobject_cast<QLabel*>(watched);
    if (!label || !cut(*label)) return false;

    if (event->type() == QEvent::ToolTip) {
        if (!label->toolTip().isEmpty()) return false;
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), label->text(), label);
        return true;
    }

    // QLabel's own drawing of a plain text, with the marked text in place of the full one.
    QPainter p(label);
    drawFrame(p, *label);
    QStyleOption opt;
    opt.initFrom(label);
    const int align = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
    const QString shown = shownText(*label);
    QRect r = textRect(*label, align);
    // A label too narrow for even the ellipsis inside its padding shows it over the padding, centred; one
    // narrower than the ellipsis shows no text at all rather than a part of one.
    const int needs = label->fontMetrics().horizontalAdvance(shown);
    if (needs > r.width()) {
        if (needs > label->width()) return true;
        r.setLeft(0);
        r.setRight(label->width() - 1);
        label->style()->drawItemText(&p, r, (align & Qt::AlignVertical_Mask) | Qt::AlignHCenter, opt.palette,
                                     label->isEnabled(), shown, label->foregroundRole());
        return true;
    }
    label->style()->drawItemText(&p, r, align | Qt::TextForceLeftToRight, opt.palette, label->isEnabled(), shown,
                                 label->foregroundRole());
    return true;
}

} // namespace platform
