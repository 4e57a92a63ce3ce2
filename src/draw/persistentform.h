#pragma once
// A window whose drawing is persistent: lines go into a backing image that
// paintEvent shows, so they survive being covered and uncovered. Coordinates
// are in twips (15 to a pixel); the pen has a width in pixels and a colour
// and keeps them between calls, as the drawing helpers expect.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QWidget>

class PersistentForm : public QWidget {
    Q_OBJECT
public:
    explicit PersistentForm(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    // The colour the image is cleared to; also the window's background.
    void setBackColor(const QColor& c);
    QColor backColor() const { return back_; }
    void setDrawWidth(int pixels) { drawWidth_ = pixels; }
    int drawWidth() const { return drawWidth_; }
    void setForeColor(const QColor& c) { fore_ = c; }
    QColor foreColor() const { return fore_; }

    // The client area in twips.
    double scaleWidth() const;
    double scaleHeight() const;

    // A line with the current pen, both end points included.
    void line(double x1, double y1, double x2, double y2);
    // The outline of the rectangle with corners (x1, y1) and (x2, y2).
    void box(double x1, double y1, double x2, double y2);
    // Text with the top-left corner of its line at (x, y), in the pen colour.
    void print(double x, double y, const QString& text, const QFont& font);
    // Clears the image to the background colour.
    void cls();

    const QImage& image();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fitImage();

    QImage image_;
    QColor back_;
    QColor fore_ = Qt::black;
    int drawWidth_ = 1;
};

// A child drawn only for the look (the highlight copy of a title): assistive
// technology sees its form without it. The child's parent is a PersistentForm.
void KeepOutOfAccessibility(QWidget& decoration);
