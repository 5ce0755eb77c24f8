#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "intro/MidiPlayer.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TCustomScrollText;

// The application's default error box; tests put a recorder in its place.
extern std::function<void(const QString&)> ShowError;

// A file of the current folder by its name: the exact name, or else the one entry whose
// name matches without regard to letter case. Returns the path as "./name".
QString CurrentFolderFile(const QString& name);

// The family to ask for: "OCR A Extended", or the system's monospace font where it is missing.
QFont OcrFont(int points);

// Notes viewer.
class TForm2 : public QWidget {
    Q_OBJECT
public:
    TForm2();
    QPlainTextEdit* Memo1;
    // Times the notes file was read.
    int Loads = 0;
};

// File description viewer.
class TForm3 : public QWidget {
    Q_OBJECT
public:
    TForm3();
    QPlainTextEdit* Memo1;
    int Loads = 0;
};

// Installation information window.
class TForm4 : public QWidget {
    Q_OBJECT
public:
    TForm4();
    QLabel* Image1;
    QLabel* Label1;
    QLabel* Label2;
};

// The intro window; closing it ends the program.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    // The music goes to `sink`, the sound card by default.
    explicit TForm1(std::unique_ptr<TAudioSink> sink = CreateSoundCardSink());
    ~TForm1() override;

    QLabel* Image1;
    QLabel* Label1;
    QLabel* Label2;
    TCustomScrollText* ScrollText1;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    TMidiPlayer MediaPlayer1;

    void Button1Click();
    void Button2Click();
    void Button3Click();
};

// The four windows in their order, kept until the program ends.
struct TIntro {
    explicit TIntro(std::unique_ptr<TAudioSink> sink = CreateSoundCardSink());
    ~TIntro();
    std::unique_ptr<TForm1> Form1;
    std::unique_ptr<TForm2> Form2;
    std::unique_ptr<TForm3> Form3;
    std::unique_ptr<TForm4> Form4;
};

extern TForm1* Form1;
extern TForm2* Form2;
extern TForm3* Form3;
extern TForm4* Form4;
