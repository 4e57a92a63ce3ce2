/*
 * Centres a window at once, and again when its frame size changes within about three seconds,
 * because a window manager may add caption and border only after the window is shown.
 */
#include "draw.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// Watches a window's frame for a short while after it is shown.
class FrameWatch : public QObject {
public:
    explicit FrameWatch(QWidget& window) : QObject(&window), window_(&window)
    {
        window.installEventFilter(this);
        QTimer::singleShot(3000, this, [this] { deleteLater(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && window_->isVisible() &&
            (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
             event->type() == QEvent::Show)) {
            const QSize frame = window_->frameGeometry().size();
            // Centring moves the window and can bring another Move event; comparing with the last
            // centred size keeps that from repeating endlessly.
            if (frame != centred_) {
                centred_ = frame;
                CenterForm(*window_, 0);
            }
        }
        return false;
    }

private:
    QPointer<QWidget> window_;
    QSize centred_;
};

} // namespace

void CenterWhenFramed(QWidget& window)
{
    CenterForm(window, 0);
    new FrameWatch(window);
}
