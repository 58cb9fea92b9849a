#include "gui/frmAbout.h"

#include "gui/placement.h"
#include "gui/shown_text.h"
#include "gui/twips.h"
#include "seams/core_seams.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>

#if !defined(TARVEX_VERSION_MAJOR) || !defined(TARVEX_VERSION_MINOR)
#error "the build defines TARVEX_VERSION_MAJOR and TARVEX_VERSION_MINOR from the project version"
#endif

#define TARVEX_DIGITS(x) #x
#define TARVEX_VERSION_DIGITS(x) TARVEX_DIGITS(x)

namespace tarvex {

namespace {

constexpr int VersionMajor = VersionComponent(TARVEX_VERSION_DIGITS(TARVEX_VERSION_MAJOR));
constexpr int VersionMinor = VersionComponent(TARVEX_VERSION_DIGITS(TARVEX_VERSION_MINOR));

// Short enough for one line of the label in the fonts that desktops give for its font.
constexpr const char* NoticeLine = "Tarvex configuration utility";
// The project's one address, as the packages and the schema name it: a reserved name that
// never resolves, since there is no web site to point at.
constexpr const char* WebAddress = "https://tarvex.example/";

} // namespace

std::string AboutDescription(int major, int minor) {
    return "Tarvex version " + std::to_string(major) + "." + std::to_string(minor) + LineBreak +
           NoticeLine + LineBreak + WebAddress;
}

frmAbout::frmAbout(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      lblDescription(new QLabel(QStringLiteral("App Description"), this)),
      cmdOK(new QPushButton(QStringLiteral("OK"), this)) {
    setWindowTitle(QStringLiteral("About Tarvex"));
    setFixedSize(TwipSize(4305, 1560));
    KeepCentredOverOwner(*this);

    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setGeometry(TwipRect(240, 120, 3885, 1050));
    lblDescription->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblDescription->setWordWrap(true);
    // Asked for by name, so that the platform's substitute for it is the one used.
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(9.75);
    font.setWeight(QFont::Normal);
    lblDescription->setFont(font);

    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(TwipRect(1560, 1080, 1260, 345));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });

    Form_Load();
}

void frmAbout::reject() {
    cmdOK->click();
}

void frmAbout::Form_Load() {
    lblDescription->setText(ShownText(AboutDescription(VersionMajor, VersionMinor)));
}

void frmAbout::cmdOK_Click() {
    hide();
}

} // namespace tarvex
