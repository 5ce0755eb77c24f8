#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

#include "widgets/HTCodes.h"

namespace widgets {

// The hypertext memo: a list of lines with inline codes (HTCodes.h) for bitmaps, bold,
// italic, colours, size changes, rules and named links. It has no scroll bars; lines past
// the bottom are cut off.
class THTMemo : public QWidget {
    Q_OBJECT
public:
    explicit THTMemo(QWidget* parent = nullptr);
    ~THTMemo() override;

    QStringList Lines() const { return FLines; }
    void SetLines(const QStringList& lines);
    void Clear();
    void Add(const QString& line);

    QColor Color() const { return FColor; }
    void SetColor(const QColor& color);
    QColor LinkColor() const { return FLinkColor; }
    void SetLinkColor(const QColor& color);
    bool Centered() const { return FCentered; }
    void SetCentered(bool centered);

    // A colour of the codes by name ("clRed", "clBtnShadow"); invalid for a name it lacks.
    static QColor ColorByName(const QString& name);
    // The picture a "~g" code names: a ".bmp" file that exists, or a picture of the
    // program's resources; a null image otherwise.
    static QImage BitmapByName(const QString& name);

    // Reported with the link's name when a link is clicked.
    std::function<void(const QString&)> OnLinkClick;

    // Where each link of the current lines is shown, with its name, in widget coordinates.
    struct TLinkArea {
        QString Name;
        QRect Area;
    };
    std::vector<TLinkArea> LinkAreas();
    // What the lines draw, rules aside, in widget coordinates.
    QRect ContentRect();
    // The link name at a point, or empty.
    QString LinkAt(const QPoint& p);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent*) override;

private:
    struct TPlaced {
        THTItem Item;
        QRect Area;
        int Baseline = 0;
    };
    const std::vector<TPlaced>& Layout();
    QFont FontOf(const THTStyle& style) const;
    QImage CachedBitmap(const QString& name);
    void Invalidate();

    QStringList FLines;
    QColor FColor;
    QColor FLinkColor = Qt::blue;
    bool FCentered = true;
    bool FLayoutValid = false;
    std::vector<TPlaced> FPlaced;
    QHash<QString, QImage> FBitmaps;
    QString FPressedLink;
};

} // namespace widgets
