#include "gui/accessible_text.h"

#include <algorithm>

namespace tarvex {

void ShownText::selection(int, int* startOffset, int* endOffset) const {
    *startOffset = 0;
    *endOffset = 0;
}

QString ShownText::text(int startOffset, int endOffset) const {
    const QString shown = Shown();
    const qsizetype start = std::clamp<qsizetype>(startOffset, 0, shown.size());
    const qsizetype end =
        endOffset < 0 ? shown.size() : std::clamp<qsizetype>(endOffset, start, shown.size());
    return shown.mid(start, end - start);
}

QRect ShownText::characterRect(int offset) const {
    const int count = characterCount();
    if (offset < 0 || offset >= count) {
        return {};
    }
    const QRect shown = ShownRect();
    const int left = shown.left() + shown.width() * offset / count;
    const int right = shown.left() + shown.width() * (offset + 1) / count;
    return {left, shown.top(), std::max(1, right - left), shown.height()};
}

int ShownText::offsetAtPoint(const QPoint& point) const {
    const QRect shown = ShownRect();
    const int count = characterCount();
    if (!shown.contains(point) || count == 0) {
        return -1;
    }
    return std::min(count - 1, (point.x() - shown.left()) * count / std::max(1, shown.width()));
}

QString ShownText::attributes(int, int* startOffset, int* endOffset) const {
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

} // namespace tarvex
