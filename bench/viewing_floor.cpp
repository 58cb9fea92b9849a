// The least a Qt program can do to view a Tarvex live, for program_usage.sh to measure the
// configurator against: the same vendor library, loaded the same way, the same two level
// reads every 10 ms, six bars in a window of the main window's size, each repainted over the
// rows its level moved through, at most once a frame of the screen and no more than 25 times
// a second, with the frames sent as the configurator sends them. With "settings", a second
// window of the settings window's size shows channel 1 over 32 labelled bands, repainted
// where its level crossed.
#include "device/protocol.h"
#include "device/vendor_exports.h"
#include "device/vendor_library.h"
#include "gui/frame_pacer.h"
#include "gui/twips.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QStaticText>
#include <QTimer>
#include <QWidget>
#include <qdrawutil.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using tarvex::TwipRect;
using tarvex::TwipSize;

constexpr int Border = 2;

// A level's bar over the inner area's rows, drawn from its top edge down.
class Bar : public QWidget {
public:
    Bar(QWidget* parent, QColor colour) : QWidget(parent), colour_(colour) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // The rows between the old and the new top wait for the next frame.
    void SetLevel(int level) {
        if (level == level_) {
            return;
        }
        const double from = top(level_);
        const double to = top(level);
        level_ = level;
        const int first = static_cast<int>(std::floor(std::min(from, to)));
        const int last = static_cast<int>(std::ceil(std::max(from, to)));
        moved_ |= QRect(Border, first, width() - 2 * Border, last - first + 1);
    }
    // Asks for the moved rows to be painted; false when none moved.
    bool ShowMoved() {
        if (moved_.isEmpty()) {
            return false;
        }
        update(moved_);
        moved_ = QRect();
        return true;
    }

protected:
    int innerHeight() const { return height() - 2 * Border; }
    double top(int level) const { return Border + innerHeight() * (1 - level / 255.0); }
    QRect inner() const { return rect().adjusted(Border, Border, -Border, -Border); }
    virtual void paintOver(QPainter&, const QRect&) {}

    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        if (!inner().contains(event->rect())) {
            qDrawShadePanel(&painter, rect(), palette(), true, Border);
        }
        painter.setClipRect(inner());
        const QRectF area = QRectF(event->rect() & inner());
        const double edge = top(level_);
        painter.fillRect(area, Qt::black);
        painter.fillRect(area & QRectF(area.left(), edge, area.width(), area.bottom() - edge),
                         colour_);
        paintOver(painter, event->rect());
    }

private:
    QColor colour_;
    int level_ = 0;
    QRect moved_;
};

// A bar under 32 bands, each with its key's name, parted by blue rules.
class BandedBar final : public Bar {
public:
    explicit BandedBar(QWidget* parent) : Bar(parent, QColor(0, 200, 0)) {
        label_.setTextFormat(Qt::PlainText);
        label_.prepare(QTransform(), font());
    }

protected:
    void paintOver(QPainter& painter, const QRect& area) override {
        const double band = innerHeight() / double(Bands);
        const int w = width() - 2 * Border;
        const int first = std::max(0, static_cast<int>((area.top() - Border) / band) - 1);
        const int last = std::min(Bands - 1, static_cast<int>((area.bottom() - Border) / band) + 1);
        painter.setPen(Qt::white);
        const QSizeF size = label_.size();
        for (int i = first; i <= last; ++i) {
            const double y = Border + band * i;
            if (i > 0) {
                painter.fillRect(QRectF(Border, std::round(y), w, 2), QColor(0, 0, 255));
            }
            painter.drawStaticText(
                QPointF(Border + (w - size.width()) / 2, y + (band - size.height()) / 2), label_);
        }
    }

private:
    static constexpr int Bands = 32;
    QStaticText label_{QStringLiteral("Not Used")};
};

// Paints the bars' moved rows together, at most once a frame and 25 times a second; the last
// pass before a pause is painted by a timer.
class Pacer {
public:
    explicit Pacer(QWidget* window) : window_(window) {
        late_.setSingleShot(true);
        late_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&late_, &QTimer::timeout, [this] { paint(); });
    }
    void Add(Bar* bar) { bars_.push_back(bar); }
    void Show() {
        if (!since_.isValid() || since_.hasExpired(interval_)) {
            paint();
        } else if (!late_.isActive()) {
            late_.start(static_cast<int>(2 * interval_ - since_.elapsed()));
        }
    }

private:
    void paint() {
        late_.stop();
        for (Bar* bar : bars_) {
            bar->ShowMoved();
        }
        since_.start();
        const double rate = window_->screen()->refreshRate();
        interval_ = std::max<qint64>(static_cast<qint64>(1000 / (rate >= 1 ? rate : 60)), 35);
    }

    QWidget* window_;
    std::vector<Bar*> bars_;
    QElapsedTimer since_;
    qint64 interval_ = 0;
    QTimer late_;
};

} // namespace

int main(int argc, char** argv) {
    const bool settings = argc > 1 && std::strcmp(argv[1], "settings") == 0;
    tarvex::SendFramesThroughTheConnection();
    QApplication app(argc, argv);
    tarvex::VendorLibrary library([](const std::string& message) {
        std::fprintf(stderr, "viewing_floor: %s\n", message.c_str());
        std::exit(EXIT_FAILURE);
    });
    int32_t handle = 0;
    if (library.OpenHidDevice(tarvex::ProductIds[0], tarvex::ReportLength, tarvex::ReportLength,
                              &handle) != 0) {
        std::fputs("viewing_floor: no device\n", stderr);
        return EXIT_FAILURE;
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("Viewing floor"));
    auto* menus = new QMenuBar(&window);
    menus->addMenu(QStringLiteral("&File"));
    const int menuHeight = menus->sizeHint().height();
    window.setFixedSize(TwipSize(8040, 5415) + QSize(0, menuHeight));
    menus->setGeometry(0, 0, window.width(), menuHeight);
    Pacer pacer(&window);
    std::array<Bar*, 6> bars{};
    for (int i = 0; i < 6; ++i) {
        bars[i] = new Bar(&window, QColor(0, 255, 0));
        bars[i]->setGeometry(TwipRect(120 + 1320 * i, 360, 1215, 3975).translated(0, menuHeight));
        pacer.Add(bars[i]);
    }

    QWidget second;
    second.setWindowTitle(QStringLiteral("Viewing floor settings"));
    second.setFixedSize(TwipSize(5535, 8415));
    auto* banded = new BandedBar(&second);
    banded->setGeometry(TwipRect(120, 120, 3375, 8175));
    Pacer secondPacer(&second);
    secondPacer.Add(banded);

    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        std::array<uint8_t, 6> levels{};
        for (const int32_t address : {tarvex::LevelsAddressLow, tarvex::LevelsAddressHigh}) {
            uint8_t report[tarvex::ReportLength] = {tarvex::ReportId, tarvex::ReadByteCommand,
                                                    static_cast<uint8_t>(address / 256),
                                                    static_cast<uint8_t>(address % 256)};
            uint8_t answer[tarvex::ReportLength] = {};
            if (library.WriteHidDevice(&handle, report, answer) != 0 ||
                !tarvex::AnswersReport(report, answer)) {
                return;
            }
            std::copy_n(answer + 2, 3, levels.begin() + 3 * (address - tarvex::LevelsAddressLow));
        }
        for (int i = 0; i < 6; ++i) {
            bars[i]->SetLevel(levels[i]);
        }
        pacer.Show();
        if (settings) {
            banded->SetLevel(levels[0]);
            secondPacer.Show();
        }
    });
    poll.start();
    window.show();
    if (settings) {
        second.show();
    }
    return QApplication::exec();
}
