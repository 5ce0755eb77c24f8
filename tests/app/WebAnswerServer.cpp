// A web server for the tests of a whole program run from a script: on 127.0.0.1 only, it
// prints its address on a line of its own and answers every request, after a delay, with the
// body of a file in which @DISCID@ stands for the disc ID the request asks for. It runs until
// it is stopped.

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>

#include "discinfo/LocalWebServer.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ANSWER-FILE DELAY-MS\n", argv[0]);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 2;
    }
    const QByteArray body = file.readAll();
    const int delayMs = QByteArray(argv[2]).toInt();

    LocalWebServer server({{200, body, {}, false, true}});
    if (!server.Listening()) {
        std::fprintf(stderr, "%s: cannot listen on 127.0.0.1\n", argv[0]);
        return 1;
    }
    server.OnRequest = [&](const WebRequestSeen& seen, WebAnswer& answer) {
        const qsizetype from = seen.Target.indexOf("/discid/");
        QByteArray id = from < 0 ? QByteArray() : seen.Target.mid(from + 8);
        id = id.left(id.indexOf('?'));
        answer.Body.replace("@DISCID@", id);
        QTimer::singleShot(delayMs, &server, [&server] { server.ReleaseHeld(); });
    };
    std::printf("%s\n", server.Base().toLocal8Bit().constData());
    std::fflush(stdout);
    return app.exec();
}
