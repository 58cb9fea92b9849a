#include "gui/accessible_choice.h"

#include "gui/accessible_list.h"
#include "gui/accessible_text.h"

#include <QAccessibleWidget>
#include <QComboBox>

namespace tarvex {
namespace {

class AccessibleChoice;

// One of the list's values: the chosen one is selected, and focused while the list is.
class AccessibleChoiceItem final : public AccessibleListItem {
public:
    AccessibleChoiceItem(AccessibleChoice& list, int index);

    QString text(QAccessible::Text kind) const override;
    QRect rect() const override;
    QAccessible::State state() const override;

private:
    AccessibleChoice& list_;
};

class AccessibleChoice final : public QAccessibleWidget, public ShownText {
public:
    explicit AccessibleChoice(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {
        // The new value reaches a screen reader as the focus moving to it, which every
        // reader follows; only while the list has the focus, as a user changes it.
        QObject::connect(list, &QComboBox::currentIndexChanged, list, [list](int index) {
            if (index >= 0 && list->hasFocus()) {
                QAccessibleEvent focus(list, QAccessible::Focus);
                focus.setChild(index);
                QAccessible::updateAccessibility(&focus);
            }
        });
    }
    QComboBox* list() const { return static_cast<QComboBox*>(widget()); }

    // The shown text's span, beside the interface's texts by kind.
    using ShownText::text;
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            return list()->currentText();
        }
        return QAccessibleWidget::text(kind);
    }

    int childCount() const override { return list()->count(); }
    QAccessibleInterface* child(int index) const override {
        auto& list = const_cast<AccessibleChoice&>(*this);
        return items_.At(index, childCount(),
                         [&list](int item) { return new AccessibleChoiceItem(list, item); });
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return items_.IndexOf(child, childCount());
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QStringList actionNames() const override {
        return QAccessibleWidget::actionNames() << showMenuAction();
    }
    void doAction(const QString& name) override {
        if (name == showMenuAction()) {
            list()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

    QString Shown() const override { return list()->currentText(); }
    QRect ShownRect() const override { return rect(); }

private:
    mutable AccessibleListItems items_;
};

AccessibleChoiceItem::AccessibleChoiceItem(AccessibleChoice& list, int index)
    : AccessibleListItem(list, index), list_(list) {}

QString AccessibleChoiceItem::text(QAccessible::Text kind) const {
    return kind == QAccessible::Name ? list_.list()->itemText(index()) : QString();
}

QRect AccessibleChoiceItem::rect() const {
    return list_.rect();
}

QAccessible::State AccessibleChoiceItem::state() const {
    QAccessible::State state;
    state.selectable = true;
    state.focusable = true;
    const bool chosen = list_.list()->currentIndex() == index();
    state.selected = chosen;
    state.focused = chosen && list_.list()->hasFocus();
    return state;
}

QAccessibleInterface* ChoiceFactory(const QString&, QObject* object) {
    auto* list = qobject_cast<QComboBox*>(object);
    return list != nullptr && !list->isEditable() ? new AccessibleChoice(list) : nullptr;
}

} // namespace

void InstallAccessibleChoices() {
    static const bool installed = (QAccessible::installFactory(ChoiceFactory), true);
    (void)installed;
}

} // namespace tarvex
