// Shares two posters the way the share page does, prints each poster's
// path on a line of its own, and ends like the client: the event loop
// quits and the application object goes.

#include "app/custom/pages/share_platform.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QTimer::singleShot(0, &application, [] {
        for (const char* bytes : {"first poster", "second poster"}) {
            const QString path = brisel::share_platform::writeSharedPoster(QByteArray(bytes));
            std::printf("%s\n", qPrintable(path));
        }
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    return application.exec();
}
