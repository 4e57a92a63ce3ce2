#pragma once
// Answers the real modal message boxes a test provokes, recording what each showed.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <functional>

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QStringList buttons;
    Qt::TextFormat format;
};

class BoxAnswerer : public QObject {
public:
    // answers: the standard buttons to press, one per box, in order; when
    // they run out, the box's default (or first) button is pressed.
    explicit BoxAnswerer(QList<QMessageBox::StandardButton> answers = {})
        : answers_(std::move(answers))
    {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start();
    }
    QList<SeenBox> seen;
    std::function<void(const SeenBox&)> onSeen;

private:
    void poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->property("lxAnswered").toBool())
            return;
        box->setProperty("lxAnswered", true);
        SeenBox s{box->windowTitle(), box->text(), box->icon(), {}, box->textFormat()};
        for (QAbstractButton* b : box->buttons())
            s.buttons << b->text();
        seen << s;
        if (onSeen)
            onSeen(s);
        QAbstractButton* press = nullptr;
        if (!answers_.isEmpty())
            press = box->button(answers_.takeFirst());
        if (!press)
            press = box->buttons().value(0);
        if (press)
            press->click();
    }
    QList<QMessageBox::StandardButton> answers_;
    QTimer timer_;
};
