#include "app/Email.h"

#include "platform/Platform.h"

TEmail::TEmail(QObject* parent) : QObject(parent) {}

bool TEmail::MAPIavail() const {
    return platform::Platform::Get().System().MailAvailable();
}

bool TEmail::Send() {
    if (FRecipients.isEmpty()) return false;
    bool sent = true;
    for (const QString& address : std::as_const(FRecipients))
        sent = platform::Platform::Get().System().SendMail(address) && sent;
    return sent;
}
