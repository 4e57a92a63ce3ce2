#include "persistentform.h"

#include "twips.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

namespace {

const char DecorationProperty[] = "lxDecoration";

// The form's children as a screen reader gets them: decoration left out.
class FormAccessible : public QAccessibleWidget {
public:
    explicit FormAccessible(QWidget* form) : QAccessibleWidget(form) {}
    int childCount() const override { return int(shown().size()); }
    QAccessibleInterface* child(int index) const override { return shown().value(index); }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return int(shown().indexOf(const_cast<QAccessibleInterface*>(child)));
    }

private:
    QList<QAccessibleInterface*> shown() const
    {
        QList<QAccessibleInterface*> list;
        // The base class is named outright because childCount() and child() are overridden through
        // shown(): virtual calls would recurse without end. A child with no object stays listed.
        for (int i = 0, n = QAccessibleWidget::childCount(); i < n; ++i) {
            QAccessibleInterface* c = QAccessibleWidget::child(i);
            if (c && !(c->object() && c->object()->property(DecorationProperty).toBool()))
                list << c;
        }
        return list;
    }
};

QAccessibleInterface* FormAccessibleFactory(const QString& className, QObject* object)
{
    // Qt also asks with base class names, so subclasses of the form match too; null leaves the
    // object to other factories.
    if (className == QLatin1String("PersistentForm") && object && object->isWidgetType())
        return new FormAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

// A pen of width w stamps a w x w square at each pixel of the one-pixel
// line; an even width grows towards the right and the bottom.
void StampLine(QImage& image, QPoint a, QPoint b, int width, const QColor& colour)
{
    QPainter p(&image);
    const int w = width < 1 ? 1 : width;
    // Division truncates towards zero: width 2 gives 0, width 3 gives -1, and width 4 gives -1,
    // one pixel before and two after.
    const int off = -(w - 1) / 2;
    if (a.x() == b.x() || a.y() == b.y()) {
        // Not QRect::normalized(): it shifts a reversed rectangle by a pixel.
        const QRect r(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                      QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
        // Both ends count, so x from 2 to 5 is 4 wide; a pen of 3 makes that 6, starting at 1.
        p.fillRect(r.left() + off, r.top() + off, r.width() + w - 1, r.height() + w - 1, colour);
        return;
    }
    int x = a.x(), y = a.y();
    const int dx = std::abs(b.x() - x), sx = x < b.x() ? 1 : -1;
    const int dy = -std::abs(b.y() - y), sy = y < b.y() ? 1 : -1;
    // Bresenham's walk with dy kept negative: from (0, 0) to (3, 1), err starts at 2 and the
    // stamps fall on x = 0 to 3 with y = 0, 0, 1, 1.
    int err = dx + dy;
    for (;;) {
        p.fillRect(x + off, y + off, w, w, colour);
        if (x == b.x() && y == b.y())
            break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

QPoint ToPixel(double x, double y)
{
    return {PixelsFromTwips(x), PixelsFromTwips(y)};
}

} // namespace

PersistentForm::PersistentForm(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), back_(palette().color(QPalette::Window))
{
    // Qt then skips erasing the background, so paintEvent() must cover all exposed pixels;
    // fitImage() sees to that by keeping the image at least window-sized.
    setAttribute(Qt::WA_OpaquePaintEvent);
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(FormAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
}

void KeepOutOfAccessibility(QWidget& decoration)
{
    decoration.setProperty(DecorationProperty, true);
}

void PersistentForm::setBackColor(const QColor& c)
{
    back_ = c;
    cls();
}

double PersistentForm::scaleWidth() const { return double(width()) * TwipsPerPixel; }
double PersistentForm::scaleHeight() const { return double(height()) * TwipsPerPixel; }

// The image only grows: what was drawn outside a smaller client area is
// still there when the window grows back.
void PersistentForm::fitImage()
{
    // The larger of each dimension: a 200 x 100 image in a 150 x 120 window grows to 200 x 120.
    const QSize need = image_.size().expandedTo(size());
    if (need == image_.size())
        return;
    QImage grown(need, QImage::Format_RGB32);
    grown.fill(back_);
    QPainter p(&grown);
    p.drawImage(0, 0, image_);
    image_ = grown;
}

void PersistentForm::line(double x1, double y1, double x2, double y2)
{
    fitImage();
    StampLine(image_, ToPixel(x1, y1), ToPixel(x2, y2), drawWidth_, fore_);
    update();
}

void PersistentForm::box(double x1, double y1, double x2, double y2)
{
    line(x1, y1, x2, y1);
    line(x2, y1, x2, y2);
    line(x2, y2, x1, y2);
    line(x1, y2, x1, y1);
}

void PersistentForm::print(double x, double y, const QString& text, const QFont& font)
{
    fitImage();
    QPainter p(&image_);
    p.setFont(font);
    p.setPen(fore_);
    const QPoint at = ToPixel(x, y);
    // drawText() takes the baseline, so the ascent is added to the top.
    p.drawText(at.x(), at.y() + QFontMetrics(font).ascent(), text);
    update();
}

void PersistentForm::cls()
{
    // Before its first resize a window has the toolkit's default size
    // (640 x 480), not its own: the image grows to the real one when first
    // drawn into.
    const QSize own = testAttribute(Qt::WA_Resized) ? size() : QSize(0, 0);
    image_ = QImage(own.expandedTo(image_.size()), QImage::Format_RGB32);
    image_.fill(back_);
    update();
}

const QImage& PersistentForm::image()
{
    fitImage();
    return image_;
}

void PersistentForm::paintEvent(QPaintEvent* event)
{
    fitImage();
    QPainter p(this);
    p.drawImage(event->rect().topLeft(), image_, event->rect());
}
