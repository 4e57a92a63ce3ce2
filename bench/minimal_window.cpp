// The yardsticks for the start-up benchmark: a Qt Widgets program that maps
// one empty window and waits, or ("text") one that shows a line of Japanese
// text, which also starts the font system as any window with captions must.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget w;
    w.resize(424, 292);
    if (argc > 1 && QByteArray(argv[1]) == "text")
        (new QLabel(QStringLiteral("壁紙選択"), &w))->adjustSize();
    w.show();
    return QApplication::exec();
}
