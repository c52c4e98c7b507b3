#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvu-widget"));
    QLabel label(QStringLiteral("掌上ORVU · Mac"));
    label.resize(320, 160);
    label.show();
    return app.exec();
}
