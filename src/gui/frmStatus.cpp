/*
 * Shows one line-wrapped label in a fixed-size dialog over its owner; SetStatus replaces the text
 * and pumps events, and dismissal is either swallowed or passed to the owner.
 */
#include "gui/frmStatus.h"

#include "gui/placement.h"
#include "gui/shown_text.h"
#include "gui/twips.h"
#include "seams/core_seams.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>

namespace tarvex {

frmStatus::frmStatus(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      lblStatus(new QLabel(QStringLiteral("Initializing..."), this)) {
    setWindowTitle(QString::fromUtf8(MainCaption));
    setFixedSize(TwipSize(3120, 630));
    KeepCentredOverOwner(*this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setGeometry(TwipRect(120, 120, 2895, 495));
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblStatus->setWordWrap(true);
}

void frmStatus::SetStatus(const std::string& text) {
    lblStatus->setText(ShownText(text));
    // Handlers run inside this call, so a click on the close box can reach closeEvent, and through
    // it the owner, before SetStatus returns.
    QCoreApplication::processEvents();
}

// QDialog routes Esc here, and its own reject() would hide the window.
void frmStatus::reject() {}

void frmStatus::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps this window shown; without an owner the request ends here.
    event->ignore();
    if (QWidget* owner = parentWidget()) {
        owner->close();
    }
}

} // namespace tarvex
