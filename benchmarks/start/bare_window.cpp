// The yardstick for start-up: the least a Qt Widgets window with a label and a line edit costs,
// built with the application's flags.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QVBoxLayout>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    auto* central = new QWidget(&window);
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(new QLabel(QStringLiteral("连接你的校园生活"), central));
    layout->addWidget(new QLineEdit(central));
    window.setCentralWidget(central);
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
