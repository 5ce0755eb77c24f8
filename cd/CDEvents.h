#pragma once

#include <QObject>

// The CD drive notification component. While it exists, inserting an audio CD starts no
// other player: it turns the desktop's automatic start of audio CDs off when it is made
// and puts the setting back as it found it when it is destroyed.
class TAudioCDEvents : public QObject {
    Q_OBJECT
public:
    explicit TAudioCDEvents(QObject* owner);
    ~TAudioCDEvents() override;
};
