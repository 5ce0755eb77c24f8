#include <QApplication>

#include "intro/IntroForms.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Norlund Intro"));
    TIntro intro;
    intro.Form1->show();
    // Closing the intro window ends the program, whatever viewers are open.
    for (QWidget* viewer :
         {static_cast<QWidget*>(intro.Form2.get()), static_cast<QWidget*>(intro.Form3.get()),
          static_cast<QWidget*>(intro.Form4.get())})
        viewer->setAttribute(Qt::WA_QuitOnClose, false);
    return app.exec();
}
