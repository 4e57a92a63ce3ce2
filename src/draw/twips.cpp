#include "twips.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>
#include <deque>

int PixelsFromTwips(double twips)
{
    return int(std::nearbyint(twips / TwipsPerPixel));
}

namespace {

// The outer frame's size; for a child, or a window not yet decorated by the
// window manager, the frame is the widget itself.
QSize FrameSize(const QWidget& w)
{
    return w.frameGeometry().size();
}

QSize FrameExtra(const QWidget& w)
{
    return FrameSize(w) - w.size();
}

const QString PlacementName = QStringLiteral("lx-placement-once-framed");

// The placement steps a window was given before its frame was known, run
// again in order once the window manager has framed it.
class PlacementOnceFramed final : public QObject {
public:
    explicit PlacementOnceFramed(QWidget& w) : QObject(&w), window_(w)
    {
        setObjectName(PlacementName);
        w.installEventFilter(this);
    }

    void add(std::function<void(QWidget&)> step)
    {
        // Bounded for a window that is never framed (no window manager).
        if (steps_.size() >= 32)
            steps_.pop_front();
        steps_.push_back(std::move(step));
    }

    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Paint:
        case QEvent::WindowStateChange:
            // Moving a minimised window would restore it (X11): wait for its restore.
            if (!steps_.empty() && !window_.isMinimized() && FrameKnown(window_)) {
                const std::deque<std::function<void(QWidget&)>> steps = std::move(steps_);
                steps_.clear();
                for (const auto& step : steps)
                    step(window_);
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget& window_;
    std::deque<std::function<void(QWidget&)>> steps_;
};

} // namespace

bool FrameKnown(const QWidget& w)
{
    if (!w.isWindow() || (w.windowFlags() & (Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)))
        return true;
    const Qt::WindowType type = w.windowType();
    if (type == Qt::Popup || type == Qt::ToolTip)
        return true;
    return FrameExtra(w) != QSize(0, 0);
}

void RepeatOnceFramed(QWidget& w, std::function<void(QWidget&)> step)
{
    if (FrameKnown(w))
        return;
    auto* placement = static_cast<PlacementOnceFramed*>(
        w.findChild<QObject*>(PlacementName, Qt::FindDirectChildrenOnly));
    if (!placement)
        placement = new PlacementOnceFramed(w);
    placement->add(std::move(step));
}

int TwipsLeft(const QWidget& w) { return w.pos().x() * TwipsPerPixel; }
int TwipsTop(const QWidget& w) { return w.pos().y() * TwipsPerPixel; }
int TwipsWidth(const QWidget& w) { return FrameSize(w).width() * TwipsPerPixel; }
int TwipsHeight(const QWidget& w) { return FrameSize(w).height() * TwipsPerPixel; }

// Steps taken before the frame is known are kept in order, so that the
// ones that depend on the frame come out right when they run again.
void SetTwipsLeft(QWidget& w, double left)
{
    w.move(PixelsFromTwips(left), w.pos().y());
    RepeatOnceFramed(w, [left](QWidget& framed) { SetTwipsLeft(framed, left); });
}

void SetTwipsTop(QWidget& w, double top)
{
    w.move(w.pos().x(), PixelsFromTwips(top));
    RepeatOnceFramed(w, [top](QWidget& framed) { SetTwipsTop(framed, top); });
}

// Not made again once framed: a size given before is the client size (the
// windows' designed sizes are client sizes), and a size worked out from
// TwipsWidth/TwipsHeight then was worked out without the frame as well.
void SetTwipsSize(QWidget& w, double width, double height)
{
    const QSize extra = FrameExtra(w);
    w.resize(PixelsFromTwips(width) - extra.width(), PixelsFromTwips(height) - extra.height());
}

void SetTwipsGeometry(QWidget& w, double left, double top, double width, double height)
{
    w.move(PixelsFromTwips(left), PixelsFromTwips(top));
    SetTwipsSize(w, width, height);
}

namespace {

QSize ScreenPixels()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().size() : QSize();
}

} // namespace

int ScreenTwipsWidth() { return ScreenPixels().width() * TwipsPerPixel; }
int ScreenTwipsHeight() { return ScreenPixels().height() * TwipsPerPixel; }
