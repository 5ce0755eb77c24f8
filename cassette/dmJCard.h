#pragma once

#include <QImage>

#include "app/ToolForm.h"
#include "cassette/JCard.h"

class QLabel;
class QLineEdit;

namespace widgets {
class TRotateLabel;
}

// The J-card of the planned tape, shown as the picture it prints as, with the title to put
// on its spine and front; saved as a PDF or printed from here.
class TfrmJCard : public TToolForm {
    Q_OBJECT
public:
    TfrmJCard();
    ~TfrmJCard() override;

    // The card made anew from the planner's plan, and the window shown.
    void ShowCard();
    // The planner's plan changed: a card on the screen follows it.
    void PlanChanged();
    // The card as it stands: the planner's plan under the title typed or the album's.
    cassette::TJCard Card() const;
    // The picture shown, at the preview's resolution.
    const QImage& Preview() const { return FPreview; }
    // What the save command does once it has a path: false when it cannot be written.
    bool SaveTo(const QString& path);

    static constexpr int PreviewDpi = 90;

    QLineEdit* edTitle = nullptr;
    QLabel* imgCard = nullptr;
    widgets::TRotateLabel *lblSave = nullptr, *lblPrint = nullptr;
    TTransButton* btnHide = nullptr;

protected:
    void FormResize() override;

private:
    void Refresh();
    void SaveClick();
    void PrintClick();

    QImage FPreview;
    // The user typed a title: a new disc's album no longer replaces it.
    bool FTitleTyped = false;
    QString FAlbum;
};

extern TfrmJCard* frmJCard;
