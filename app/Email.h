#pragma once

#include <QObject>
#include <QStringList>

// The mail component: a list of recipients and a send over the platform's mail service,
// which hands each mail to the desktop's mail program.
class TEmail : public QObject {
    Q_OBJECT
public:
    explicit TEmail(QObject* parent = nullptr);

    QStringList& Recipients() { return FRecipients; }
    const QStringList& Recipients() const { return FRecipients; }
    // Whether the system has a mail program to send through.
    bool MAPIavail() const;
    // Starts one mail to each recipient; false when there is none or the system refused one.
    bool Send();

private:
    QStringList FRecipients;
};
