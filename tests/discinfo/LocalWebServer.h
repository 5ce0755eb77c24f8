#pragma once

// A web server of the test's own, on 127.0.0.1 only: it answers each request with the next
// answer of its script (the last one again when the script runs out) and keeps what it
// received and when. An answer may be held back until the test lets it go, may never end, and
// a test may shape each answer from its request.

#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

struct WebAnswer {
    int Status = 200;
    QByteArray Body;
    std::vector<std::pair<QByteArray, QByteArray>> Headers;
    bool Silent = false;  // keeps the connection open and never answers
    bool Held = false;    // answers only when the test calls ReleaseHeld()
    bool Endless = false; // sends its body over and over, without a length, until the client goes
};

struct WebRequestSeen {
    QByteArray Method;
    QByteArray Target;                        // path and query, as sent
    std::map<QByteArray, QByteArray> Headers; // names in lower case
    qint64 AtMs = 0;                          // since the server started
};

class LocalWebServer : public QObject {
public:
    explicit LocalWebServer(const std::vector<WebAnswer>& script = {})
        : FScript(script.begin(), script.end()) {
        FClock.start();
        FServer.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&FServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = FServer.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this,
                                 [this, socket] { Read(socket); });
            }
        });
    }

    bool Listening() const { return FServer.isListening(); }
    QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(FServer.serverPort()); }
    const std::vector<WebRequestSeen>& Received() const { return FReceived; }
    void SetScript(const std::vector<WebAnswer>& script) {
        FScript.assign(script.begin(), script.end());
    }
    // Called with each request and the answer it is to get, which it may change.
    std::function<void(const WebRequestSeen&, WebAnswer&)> OnRequest;
    // Sends the answers held back so far; their requests' connections may have gone.
    void ReleaseHeld() {
        auto held = std::move(FHeld);
        FHeld.clear();
        for (auto& [socket, answer] : held)
            if (socket) Send(socket, answer);
    }
    int HeldCount() const { return int(FHeld.size()); }
    // Bytes of endless answers that went out to their clients.
    qint64 EndlessBytesSent() const { return FEndlessSent; }

private:
    void Read(QTcpSocket* socket) {
        QByteArray& buffer = FBuffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffer.clear();
        WebRequestSeen seen;
        seen.AtMs = FClock.elapsed();
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        seen.Method = start.value(0);
        seen.Target = start.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                seen.Headers[lines[i].left(colon).trimmed().toLower()] =
                    lines[i].mid(colon + 1).trimmed();
        }
        FReceived.push_back(seen);

        WebAnswer answer;
        if (!FScript.empty()) {
            answer = FScript.front();
            if (FScript.size() > 1) FScript.pop_front();
        }
        if (OnRequest) OnRequest(seen, answer);
        if (answer.Silent) return;
        if (answer.Held) {
            FHeld.emplace_back(socket, answer);
            return;
        }
        Send(socket, answer);
    }

    void Send(QTcpSocket* socket, const WebAnswer& answer) {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.Status) + " Answer\r\n";
        out += "Content-Type: application/json\r\n";
        if (!answer.Endless)
            out += "Content-Length: " + QByteArray::number(answer.Body.size()) + "\r\n";
        out += "Connection: close\r\n";
        for (const auto& [name, value] : answer.Headers)
            out += name + ": " + value + "\r\n";
        out += "\r\n";
        if (answer.Endless) {
            socket->write(out);
            SendEndless(socket, answer.Body.isEmpty() ? QByteArray(" ") : answer.Body);
            return;
        }
        socket->write(out + answer.Body);
        socket->disconnectFromHost();
    }

    // Keeps a megabyte or so on its way, as fast as the client takes it.
    void SendEndless(QTcpSocket* socket, const QByteArray& pattern) {
        QByteArray chunk;
        while (chunk.size() < 64 * 1024)
            chunk += pattern;
        const auto feed = [socket, chunk] {
            while (socket->state() == QAbstractSocket::ConnectedState &&
                   socket->bytesToWrite() < 1024 * 1024)
                socket->write(chunk);
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, this, [this, feed](qint64 bytes) {
            FEndlessSent += bytes;
            feed();
        });
        feed();
    }

    QTcpServer FServer;
    QElapsedTimer FClock;
    std::deque<WebAnswer> FScript;
    std::vector<WebRequestSeen> FReceived;
    std::map<QTcpSocket*, QByteArray> FBuffers;
    std::vector<std::pair<QPointer<QTcpSocket>, WebAnswer>> FHeld;
    qint64 FEndlessSent = 0;
};
