// The windows in the system's dark mode, each control readable against its own background.
// Natively the palette comes as a Linux desktop's platform theme gives it: set before any
// window exists (the offscreen platform takes no platform theme). Under Wine it comes from
// Windows' apps setting in the prefix's registry; TARVEX_TEST_SCHEME=light runs the same
// checks in a prefix left light, where the native style must stay.
#include "qt_test_main.h"

#include "frmmain_fixture.h"
#include "gui/appearance.h"
#include "gui/drawing_surface.h"
#include "gui/frmAbout.h"
#include "gui/frmKeyboard.h"
#include "gui/frmSettings.h"
#include "gui/frmStatus.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace tarvex {
namespace {

bool DarkScheme() {
    return qgetenv("TARVEX_TEST_SCHEME") != "light";
}

// A dark desktop theme's palette, as a Linux platform theme hands it to Qt.
QPalette DesktopDarkPalette() {
    QPalette palette(QColor(0x31, 0x36, 0x3b), QColor(0x2a, 0x2e, 0x32));
    palette.setColor(QPalette::WindowText, QColor(0xfc, 0xfc, 0xfc));
    palette.setColor(QPalette::Text, QColor(0xfc, 0xfc, 0xfc));
    palette.setColor(QPalette::ButtonText, QColor(0xfc, 0xfc, 0xfc));
    palette.setColor(QPalette::Base, QColor(0x1b, 0x1e, 0x20));
    palette.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
    palette.setColor(QPalette::HighlightedText, QColor(0xfc, 0xfc, 0xfc));
    return palette;
}

// Relative luminance and contrast ratio as the accessibility guidelines define them.
double Luminance(QRgb rgb) {
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) +
           0.0722 * channel(qBlue(rgb));
}

double Contrast(QRgb a, QRgb b) {
    const double first = Luminance(a);
    const double second = Luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// The colour most pixels of an area have, near enough: gradients of a few steps count as one
// colour, and a control's own frame (the focus frame) is left out.
QRgb Background(const QImage& image, const QRect& area) {
    const QRect inner = area.width() > 8 && area.height() > 8 ? area.adjusted(3, 3, -3, -3) : area;
    std::map<QRgb, std::pair<int, QRgb>> counts;
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
        for (int x = inner.left(); x <= inner.right(); ++x) {
            const QRgb pixel = image.pixel(x, y) | 0xff000000u;
            auto& [count, example] = counts[pixel & 0xfff0f0f0u];
            example = count++ == 0 ? pixel : example;
        }
    }
    return std::max_element(
               counts.begin(), counts.end(),
               [](const auto& a, const auto& b) { return a.second.first < b.second.first; })
        ->second.second;
}

double StrongestContrast(const QImage& image, const QRect& area, QRgb background) {
    double strongest = 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            strongest = std::max(strongest, Contrast(image.pixel(x, y), background));
        }
    }
    return strongest;
}

bool HasText(const QWidget& widget) {
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        return !label->text().isEmpty();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        return !button->text().isEmpty();
    }
    if (const auto* list = qobject_cast<const QComboBox*>(&widget)) {
        return !list->currentText().isEmpty();
    }
    if (const auto* box = qobject_cast<const QAbstractSpinBox*>(&widget)) {
        return !box->text().isEmpty();
    }
    return false;
}

// Whether neither the window nor a parent (a scrolled view) cuts the control off.
bool WhollyShown(const QWidget& control, const QWidget& window) {
    const QRect area(control.mapTo(&window, QPoint(0, 0)), control.size());
    for (const QWidget* parent = control.parentWidget(); parent != &window;
         parent = parent->parentWidget()) {
        const QRect shownArea(parent->mapTo(&window, QPoint(0, 0)), parent->size());
        if (!shownArea.contains(area)) {
            return false;
        }
    }
    return window.rect().contains(area);
}

// One window of the program, shown, with what it needs kept alive.
struct Shown {
    std::unique_ptr<testing::Program> program;
    std::unique_ptr<QWidget> window;
    QWidget* widget = nullptr;
};

Shown Show(const QString& name) {
    Shown shown;
    shown.program = std::make_unique<testing::Program>(testing::Devices(true, false));
    Configurator& core = shown.program->core;
    if (name == QLatin1String("main")) {
        shown.program->start();
        shown.widget = &shown.program->window;
        return shown;
    }
    if (name == QLatin1String("settings")) {
        auto settings = std::make_unique<frmSettings>(core.Settings, core.Changes, core.Polling,
                                                      &shown.program->window);
        settings->LoadForm(0);
        shown.window = std::move(settings);
    } else if (name == QLatin1String("key picker")) {
        auto picker = std::make_unique<frmKeyboard>([](int32_t, uint8_t, uint8_t) {});
        picker->setupKeyboard(0, 0, 0);
        shown.window = std::move(picker);
    } else if (name == QLatin1String("status")) {
        auto status = std::make_unique<frmStatus>(nullptr);
        status->SetStatus("Reading from Tarvex");
        shown.window = std::move(status);
    } else if (name == QLatin1String("About")) {
        shown.window = std::make_unique<frmAbout>(nullptr);
    } else if (name == QLatin1String("message box")) {
        shown.window = std::make_unique<QMessageBox>(
            QMessageBox::Warning, QString::fromLatin1(AppTitle),
            QStringLiteral("Error writing to Tarvex"), QMessageBox::Ok);
    } else {
        auto dialog = std::make_unique<QFileDialog>(nullptr, QStringLiteral("Open"));
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        shown.window = std::move(dialog);
    }
    shown.widget = shown.window.get();
    shown.widget->show();
    return shown;
}

class DarkModeTest : public QObject {
    Q_OBJECT

private slots:
    void eachControlIsReadableInTheScheme_data() {
        QTest::addColumn<QString>("window");
        for (const char* name :
             {"main", "settings", "key picker", "status", "About", "message box", "file dialog"}) {
            QTest::newRow(name) << QString::fromLatin1(name);
        }
    }
    // The window's own background and every enabled control's are of the scheme, and the
    // control's text stands out from its background as readable text must (4.5:1).
    void eachControlIsReadableInTheScheme() {
        QFETCH(QString, window);
        const Shown shown = Show(window);
        QVERIFY(QTest::qWaitForWindowExposed(shown.widget));
        const QImage image = shown.widget->grab().toImage();
        const auto ofScheme = [](QRgb colour) {
            return DarkScheme() ? Luminance(colour) < 0.2 : Luminance(colour) > 0.5;
        };
        // The graphs keep the device's colours.
        QImage withoutGraphs = image;
        for (const DrawingSurface* graph : shown.widget->findChildren<DrawingSurface*>()) {
            QPainter(&withoutGraphs)
                .fillRect(QRect(graph->mapTo(shown.widget, QPoint(0, 0)), graph->size()),
                          withoutGraphs.pixel(0, 0));
        }
        const QRgb windowBackground = Background(withoutGraphs, withoutGraphs.rect());
        QVERIFY2(ofScheme(windowBackground), qPrintable(QColor(windowBackground).name()));
        int checked = 0;
        for (QWidget* control : shown.widget->findChildren<QWidget*>()) {
            if (!control->isVisible() || !control->isEnabled() || !HasText(*control) ||
                control->window() != shown.widget) {
                continue;
            }
            const QRect area(control->mapTo(shown.widget, QPoint(0, 0)), control->size());
            if (!WhollyShown(*control, *shown.widget)) {
                continue;
            }
            const QRgb background = Background(image, area);
            const QString what = control->objectName() + QLatin1Char(' ') +
                                 control->metaObject()->className() + QLatin1Char(' ') +
                                 QColor(background).name();
            QVERIFY2(ofScheme(background), qPrintable(what));
            QVERIFY2(StrongestContrast(image, area, background) >= 4.5, qPrintable(what));
            ++checked;
        }
        QVERIFY2(checked > 0, "no control with text");
    }

    // Where the platform's own style draws only light palettes, a dark palette brings Fusion
    // and a light one the platform's style back, also when the palette changes while running.
    void theStyleFollowsThePalette() {
        const QString native = QApplication::style()->name();
        const QPalette before = QGuiApplication::palette();
        if (DarkScheme() || native == QLatin1String("fusion")) {
            QSKIP("the platform's style draws dark palettes itself, or the scheme is dark");
        }
        QApplication::setPalette(DesktopDarkPalette());
        QTRY_COMPARE(QApplication::style()->name(), QStringLiteral("fusion"));
        QApplication::setPalette(before);
        QTRY_COMPARE(QApplication::style()->name(), native);
    }
};

} // namespace
} // namespace tarvex

int main(int argc, char** argv) {
    TARVEX_QTEST_CHOOSE_PLATFORM()
    tarvex::RequestSystemColorScheme();
    QApplication app(argc, argv);
#if !defined(_WIN32)
    QApplication::setPalette(tarvex::DesktopDarkPalette());
#endif
    tarvex::Appearance appearance(app);
    tarvex::DarkModeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "dark_mode_test.moc"
