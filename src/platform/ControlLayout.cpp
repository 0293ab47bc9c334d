/*
 * Records hand-placed child widgets as fractions of their parent's size and reapplies those
 * fractions later. save clears the entries, then collect walks the inner area recursively and
 * records each widget that no layout manages. A parent is recorded before its nested children, and
 * labels and text boxes are registered with cutMark_. apply sets each recorded widget's geometry
 * from its parent's current size. Because containers come first in entries_, their contents scale
 * to the size just placed. setPlaceOnResize filters the inner area so that each Resize calls
 * apply.
 */
#include "platform/ControlLayout.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <cmath>

namespace platform {

namespace {

// Recurses into nested layouts, so a widget in a sub-layout also counts as managed.
bool layoutManages(const QLayout* layout, const QWidget* w)
{
    if (!layout) return false;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w) return true;
        if (layoutManages(item->layout(), w)) return true;
    }
    return false;
}

// Containers whose children are controls placed by hand; anything else places its own inner parts.
bool isContainer(const QWidget* w)
{
    const QMetaObject* mo = w->metaObject();
    // The exact meta-object comparison keeps subclasses of QWidget or QFrame closed, while any
    // QGroupBox subclass is opened.
    return mo == &QWidget::staticMetaObject || mo == &QFrame::staticMetaObject || qobject_cast<const QGroupBox*>(w);
}

// Rounds to nearest: 801 × 0.25 = 200.25 gives 200.
int scaled(double size, float fraction) { return int(std::lround(size * double(fraction))); }

} // namespace

ControlLayout::ControlLayout(QWidget* window, bool placeOnResize) : QObject(window), window_(window)
{
    setPlaceOnResize(placeOnResize);
}

QWidget* ControlLayout::innerArea() const
{
    if (!window_) return nullptr;
    if (auto* mw = qobject_cast<QMainWindow*>(window_.data()); mw && mw->centralWidget()) return mw->centralWidget();
    return window_;
}

void ControlLayout::setPlaceOnResize(bool on)
{
    // The filter is removed from the old target first, since the central widget may have changed
    // since it was installed.
    if (filtered_) filtered_->removeEventFilter(this);
    filtered_ = nullptr;
    placeOnResize_ = on;
    if (on && innerArea()) {
        filtered_ = innerArea();
        filtered_->installEventFilter(this);
    }
}

bool ControlLayout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == filtered_ && event->type() == QEvent::Resize) apply();
    return QObject::eventFilter(watched, event);
}

void ControlLayout::collect(QWidget* container, QSizeF containerSize)
{
    // A zero size records nothing, which avoids dividing by zero, yet containers are still
    // descended.
    const bool measurable = containerSize.width() > 0 && containerSize.height() > 0;
    for (QObject* o : container->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow()) continue;
        const bool placedByLayout = layoutManages(container->layout(), w);
        if (!placedByLayout && measurable) {
            const QRect g = w->geometry();
            // Example: x = 100 in a width of 400 is stored as 0.25.
            entries_.push_back(Entry{w, float(g.x() / containerSize.width()), float(g.y() / containerSize.height()),
                                     float(g.width() / containerSize.width()),
                                     float(g.height() / containerSize.height()), qobject_cast<QComboBox*>(w) != nullptr});
            if (auto* label = qobject_cast<QLabel*>(w)) cutMark_.watch(label);
            if (auto* box = qobject_cast<QLineEdit*>(w)) cutMark_.watch(box);
        }
        // Nested children are measured against their container's own size, even when a layout
        // places that container.
        if (isContainer(w)) collect(w, w->size());
    }
}

void ControlLayout::save(QSizeF reference)
{
    entries_.clear();
    QWidget* inner = innerArea();
    // The negated comparisons also reject NaN sizes.
    if (!inner || !(reference.width() > 0) || !(reference.height() > 0)) return;
    collect(inner, reference);
}

void ControlLayout::save()
{
    if (QWidget* inner = innerArea()) save(QSizeF(inner->size()));
}

void ControlLayout::apply()
{
    QWidget* inner = innerArea();
    // A collapsed or minimised area would squash every fraction.
    if (!inner || inner->width() <= 1 || inner->height() <= 1) return;
    for (const Entry& e : entries_) {
        QWidget* w = e.widget;
        // The QPointer becomes null once the widget is destroyed.
        if (!w) continue;
        QWidget* parent = w->parentWidget();
        if (!parent) continue;
        const double pw = parent->width(), ph = parent->height();
        // A nested control's parent has already been placed earlier in this loop. Example: left
        // 0.25 and width 0.25 at pw 802 give x 201, far edge 401 and width 200.
        const int x = scaled(pw, e.left), y = scaled(ph, e.top);
        if (e.moveOnly) w->move(x, y);
        // Width and height from the placed far edges, so controls that touch at the reference size still
        // touch and never overlap by a rounding pixel.
        else w->setGeometry(x, y, scaled(pw, e.left + e.width) - x, scaled(ph, e.top + e.height) - y);
    }
}

std::vector<QWidget*> ControlLayout::controls() const
{
    std::vector<QWidget*> out;
    // Destroyed widgets are left out.
    for (const Entry& e : entries_)
        if (e.widget) out.push_back(e.widget);
    return out;
}

} // namespace platform
