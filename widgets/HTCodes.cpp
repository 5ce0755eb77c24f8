#include "widgets/HTCodes.h"

#include <algorithm>

namespace widgets {

namespace {

void AddText(std::vector<THTItem>& items, const QString& text, const THTStyle& style) {
    if (text.isEmpty()) return;
    if (!items.empty() && items.back().Kind == THTKind::Text && items.back().Style == style) {
        items.back().Text += text;
        return;
    }
    THTItem item;
    item.Text = text;
    item.Style = style;
    items.push_back(std::move(item));
}

bool IsColorName(QStringView s) {
    return s.startsWith(QLatin1String("cl"), Qt::CaseInsensitive);
}

// "+n" or "-n", then letters that switch bold and italic, then perhaps a colour name.
void ApplySize(QStringView code, THTStyle& style) {
    const int sign = code.front() == QLatin1Char('-') ? -1 : 1;
    qsizetype i = 1;
    int n = 0;
    while (i < code.size() && code[i].isDigit() && code[i].unicode() < 128) {
        n = std::min(n * 10 + (code[i].unicode() - '0'), HTMaxSizeDelta * 2);
        ++i;
    }
    style.SizeDelta = std::clamp(style.SizeDelta + sign * n, -HTMaxSizeDelta, HTMaxSizeDelta);
    while (i < code.size()) {
        const QStringView rest = code.mid(i);
        if (IsColorName(rest)) {
            style.Color = rest.toString();
            return;
        }
        if (code[i] == QLatin1Char('b')) style.Bold = !style.Bold;
        if (code[i] == QLatin1Char('i')) style.Italic = !style.Italic;
        ++i;
    }
}

} // namespace

std::vector<THTItem> ParseHTLine(const QString& line, THTStyle& style) {
    std::vector<THTItem> items;
    const QChar tilde = QLatin1Char('~');
    qsizetype pos = 0;
    while (pos < line.size()) {
        const qsizetype open = line.indexOf(tilde, pos);
        if (open < 0) {
            AddText(items, line.mid(pos), style);
            break;
        }
        AddText(items, line.mid(pos, open - pos), style);
        const qsizetype close = line.indexOf(tilde, open + 1);
        if (close < 0) {
            AddText(items, line.mid(open), style);
            break;
        }
        pos = close + 1;
        const QStringView code = QStringView(line).mid(open + 1, close - open - 1);
        if (code.isEmpty()) {
            AddText(items, QString(tilde), style);
            continue;
        }
        const QChar lead = code.front();
        if (code == QLatin1String("i")) {
            style.Italic = !style.Italic;
        } else if (code == QLatin1String("r")) {
            THTItem rule;
            rule.Kind = THTKind::Rule;
            rule.Style = style;
            items.push_back(std::move(rule));
        } else if (lead == QLatin1Char('g')) {
            THTItem bitmap;
            bitmap.Kind = THTKind::Bitmap;
            bitmap.Name = code.mid(1).toString();
            bitmap.Style = style;
            items.push_back(std::move(bitmap));
        } else if (lead == QLatin1Char('^')) {
            const QStringView body = code.mid(1);
            const qsizetype colon = body.indexOf(QLatin1Char(':'));
            THTItem link;
            link.Kind = THTKind::Link;
            link.Name = (colon < 0 ? body : body.left(colon)).toString();
            link.Text = (colon < 0 ? body : body.mid(colon + 1)).toString();
            link.Style = style;
            items.push_back(std::move(link));
        } else if (lead == QLatin1Char('b')) {
            style.Bold = !style.Bold;
            if (code.size() > 1) style.Color = code.mid(1).toString();
        } else if (lead == QLatin1Char('+') || lead == QLatin1Char('-')) {
            ApplySize(code, style);
        } else if (IsColorName(code)) {
            style.Color = code.toString();
        }
        // Any other code is not one of ours and shows nothing.
    }
    return items;
}

QString EscapeHTText(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1String("~"), QLatin1String("~~"));
    return escaped;
}

} // namespace widgets
