// Undo and redo, the channels' context menus and the graphs' tooltips on the main window.
#include "gui/frmmain.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QToolTip>

#include <chrono>

namespace tarvex {

namespace {

// A shown graph tooltip follows the level at most this often: enough to read it by.
constexpr std::chrono::milliseconds TipRefresh{100};

} // namespace

void frmmain::createEditActions() {
    UndoAction = new QAction(this);
    UndoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    RedoAction = new QAction(this);
    RedoAction->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    for (QAction* item : {UndoAction, RedoAction}) {
        // Of this window alone: not inside the settings window or any other.
        item->setShortcutContext(Qt::WindowShortcut);
        addAction(item);
    }
    connect(UndoAction, &QAction::triggered, this, [this] { UndoChange(); });
    connect(RedoAction, &QAction::triggered, this, [this] { RedoChange(); });
    updateEditActions();
}

void frmmain::UndoChange() {
    core_.History.Undo();
    updateEditActions();
}

void frmmain::RedoChange() {
    core_.History.Redo();
    updateEditActions();
}

void frmmain::updateEditActions() {
    const bool busy = core_.Command.Busy();
    const auto name = [](const char* verb, const std::string& change) {
        return change.empty() ? QString::fromLatin1(verb)
                              : QStringLiteral("%1 %2").arg(QLatin1String(verb),
                                                            QString::fromStdString(change));
    };
    const std::string undo = core_.History.UndoName();
    const std::string redo = core_.History.RedoName();
    UndoAction->setText(name("Undo", undo));
    UndoAction->setEnabled(!busy && !undo.empty());
    RedoAction->setText(name("Redo", redo));
    RedoAction->setEnabled(!busy && !redo.empty());
}

bool frmmain::eventFilter(QObject* watched, QEvent* event) {
    for (int i = 0; i < ChannelCount; ++i) {
        if (watched != picGraph[i] && watched != cmdSettings[i]) {
            continue;
        }
        switch (event->type()) {
        case QEvent::ContextMenu: {
            const auto& request = static_cast<QContextMenuEvent&>(*event);
            showChannelMenu(i, request.globalPos(),
                            request.reason() == QContextMenuEvent::Keyboard);
            return true;
        }
        case QEvent::ToolTip:
            if (watched == picGraph[i]) {
                showGraphTip(i, static_cast<QHelpEvent&>(*event).globalPos());
                return true;
            }
            break;
        case QEvent::KeyPress: {
            // The graphs take no focus: their channel's Settings button speaks for them.
            const auto& key = static_cast<QKeyEvent&>(*event);
            if (key.modifiers() != Qt::ShiftModifier) {
                break;
            }
            if (key.key() == Qt::Key_F1) {
                showGraphTip(i, picGraph[i]->mapToGlobal(picGraph[i]->rect().center()));
                return true;
            }
#if !defined(_WIN32)
            // Windows asks for the context menu on Shift+F10 itself; the toolkit elsewhere
            // only on the Menu key.
            if (key.key() == Qt::Key_F10) {
                showChannelMenu(i, cmdSettings[i]->mapToGlobal(cmdSettings[i]->rect().center()),
                                true);
                return true;
            }
#endif
            break;
        }
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmmain::showChannelMenu(int Index, const QPoint& at, bool byKeyboard) {
    // A menu's own loop inside a transfer's status updates would hold the transfer up, and
    // an edit then would not reach the image being written.
    if (core_.Command.Busy()) {
        return;
    }
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("Copy Channel %1 Settings").arg(Index + 1));
    connect(copy, &QAction::triggered, this, [this, Index] { core_.Edits.Copy(Index); });
    QAction* paste = menu.addAction(QString::fromStdString(PasteChangeName(Index)));
    paste->setEnabled(core_.Edits.CanPaste());
    connect(paste, &QAction::triggered, this, [this, Index] {
        core_.Edits.Paste(Index);
        updateEditActions();
    });
    QAction* reset = menu.addAction(QString::fromStdString(ResetChangeName(Index)));
    connect(reset, &QAction::triggered, this, [this, Index] {
        core_.Edits.Reset(Index);
        updateEditActions();
    });
    menu.addSeparator();
    menu.addAction(UndoAction);
    menu.addAction(RedoAction);
    // Opened from the keyboard, the first item is chosen already, as in the system's menus;
    // the toolkit would choose none.
    if (byKeyboard) {
        connect(&menu, &QMenu::aboutToShow, &menu, [&menu, copy] { menu.setActiveAction(copy); });
    }
    menu.exec(at);
}

void frmmain::showGraphTip(int Index, const QPoint& at) {
    tipGraph_ = Index;
    tipAt_ = at;
    tipText_ = readings_[Index]->Tip();
    tipShown_ = std::chrono::steady_clock::now();
    QToolTip::showText(at, tipText_, picGraph[Index]);
}

void frmmain::refreshGraphTip(std::chrono::steady_clock::time_point now) {
    if (tipGraph_ < 0 || now - tipShown_ < TipRefresh) {
        return;
    }
    // Gone, or another's tip in its place: nothing to follow any more.
    if (!QToolTip::isVisible() || QToolTip::text() != tipText_) {
        tipGraph_ = -1;
        return;
    }
    const QString tip = readings_[tipGraph_]->Tip();
    if (tip != tipText_) {
        tipText_ = tip;
        tipShown_ = now;
        QToolTip::showText(tipAt_, tip, picGraph[tipGraph_]);
    }
}

} // namespace tarvex
