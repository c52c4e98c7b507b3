#include <QApplication>
#include <QMainWindow>

#include "orvu_build_config.h"

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvu"));
    QApplication::setApplicationDisplayName(QStringLiteral("掌上ORVU"));
    QApplication::setApplicationVersion(QString::fromLatin1(orvu::build::kAppVersion));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("掌上ORVU"));
    window.resize(1280, 800);
    window.setMinimumSize(720, 600);
    window.show();
    return app.exec();
}
